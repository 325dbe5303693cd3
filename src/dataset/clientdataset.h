#pragma once

// The in-memory client dataset: every table the program holds (query results, change sets, the mapping store and its
// nested tables) lives in one. One thread per dataset; no Qt Widgets.
//
// Errors are thrown as kgw::Error (config/error.h), with the texts the callers rely on:
// "Invalid data packet", "Cannot perform this operation on a closed dataset", "Field '%s' not found".

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>

namespace kgw {

// Field types as the packets carry them (names follow the packet world's field classes).
enum class FieldType {
    Unknown,
    SmallInt, // 16-bit signed (also 8-bit on read)
    Integer,  // 32-bit signed
    LargeInt, // 64-bit signed
    Word,     // 16-bit unsigned
    Boolean,
    Float,      // IEEE double
    Currency,   // double with SUBTYPE "Money"
    BCD,        // packed BCD, held as a decimal text in a QVariant of type QString
    FMTBcd,     // as BCD, with precision and scale
    Date,       // QDate
    Time,       // QTime
    DateTime,   // QDateTime (local time, no zone)
    String,     // single-byte text (code page 874 in packets), QString in memory
    WideString, // UTF-16 text
    Memo,       // single-byte text blob
    WideMemo,   // UTF-16 text blob
    Blob,       // binary blob, QByteArray
    DataSet,    // nested table: value is the nested rows as a binary packet (QByteArray)
    ADT,        // read only: a composite whose children are ordinary fields
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;          // characters for strings, bytes for fixed binary, precision for BCD; 0 when not applicable
    int decimals = 0;      // scale for BCD/FMTBcd
    bool required = false; // NOT NULL
    bool readOnly = false;
    bool hidden = false;
    bool inKey = false; // part of the primary key (provider flag)
    QString subtype;    // packet SUBTYPE attribute when present ("Text", "WideText", "Binary", "Money", ...)
};

class ClientDataSet;

// A light handle on one column of a dataset's current row. Valid while the dataset keeps its fields.
class Field {
public:
    Field(ClientDataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

    QString FieldName() const;
    FieldType DataType() const;
    const FieldDef &Def() const;
    int Index() const { return m_index; }

    bool IsNull() const;
    QString AsString() const; // null reads as ""
    qint64 AsInteger() const; // floats round half to even; text is parsed; a memo raises; null reads as 0
    double AsFloat() const;
    QDateTime AsDateTime() const;
    QVariant AsVariant() const; // null is a null QVariant
    QByteArray AsBytes() const; // blob and nested-table content

    // Writes need the dataset in Edit or Insert state. Empty text into a numeric or date field makes it null;
    // other text into a date field is parsed ("yyyy-MM-dd", "dd/MM/yyyy" with an optional time).
    void SetAsString(const QString &value);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(const QDateTime &value);
    void SetAsVariant(const QVariant &value);
    void SetAsBytes(const QByteArray &value);
    void Clear();

private:
    ClientDataSet *m_dataSet;
    int m_index;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class PacketFormat { Binary, Xml };

class ClientDataSet {
public:
    ClientDataSet();
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    // --- structure
    QList<FieldDef> &FieldDefs(); // edit before CreateDataSet
    void CreateDataSet();         // opens an empty dataset from FieldDefs
    int FieldCount() const;
    Field Fields(int index);
    Field FieldByName(const QString &name);                // ignores case; throws "Field '%s' not found"
    std::unique_ptr<Field> FindField(const QString &name); // nullptr when missing

    // --- state
    bool Active() const;
    void Close();
    DataSetState State() const;

    // --- cursor (in index order when an index is set)
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    int RecNo() const; // 1-based; 0 on an empty dataset
    void SetRecNo(int recNo);
    int RecordCount() const;

    // --- changes, recorded in the change log
    void Edit(); // no-op while editing/inserting; starts an insert on an empty dataset
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    void EmptyDataSet();
    int ChangeCount() const;
    QByteArray Delta() const; // the change packet (binary) for a connector's update
    void MergeChangeLog();
    void CancelUpdates();

    // --- search and order
    // Exact, case-sensitive; `keyFields` may join several names with ";" and then `keyValues` is a QVariantList.
    bool Locate(const QString &keyFields, const QVariant &keyValues);
    // What Locate compares the rows with for these values: two calls give the same `key` exactly when Locate would
    // find the same rows for both. False when a value does not fit its field (such a value matches no row).
    bool KeyToLocate(const QString &keyFields, const QVariant &keyValues, QString &key);
    void AddIndex(const QString &name, const QString &field, bool descending);
    void SetIndexName(const QString &name); // "" is the stored order
    QString IndexName() const;

    // --- packets, streams and files
    QByteArray GetData() const;             // binary packet of all rows including pending changes
    QByteArray GetFieldsData() const;       // the same fields and packet properties, no row (an empty result)
    void SetData(const QByteArray &packet); // binary or XML; empty or garbage raises "Invalid data packet"
    // Trades fields, rows, changes and cursor with `other`; each keeps its own handlers. A data set opened on another
    // thread is taken over so, without copying its rows (the other thread must be done with it).
    void SwapData(ClientDataSet &other);
    QString XMLData() const;
    void SaveToStream(QIODevice &device, PacketFormat format = PacketFormat::Binary) const;
    void LoadFromStream(QIODevice &device); // binary or XML, detected from the content
    void SaveToFile(const QString &path, PacketFormat format = PacketFormat::Binary) const;
    void LoadFromFile(const QString &path);

    // --- events (plain callbacks; the dataset stays free of QObject)
    std::function<void(ClientDataSet &)> AfterScroll;
    std::function<void(ClientDataSet &)> BeforePost;
    std::function<void(ClientDataSet &)> AfterPost;
    std::function<void(ClientDataSet &)> AfterDelete;
    std::function<void(ClientDataSet &)> AfterCancel;
    std::function<void(ClientDataSet &)> AfterInsert;
    // Any change of rows, values, state or cursor: lets a grid model refresh itself.
    std::function<void(ClientDataSet &)> OnDataChanged;

private:
    friend class Field;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kgw
