#pragma once

// The data packet as the codecs see it: columns with everything their descriptors carry, rows with their status
// bytes and per-value blank marks, the change log and the packet params. ClientDataSet builds on it; the connectors
// use it directly to read a change packet row by row.

#include "clientdataset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace kgw {

// Row status bits.
enum RowStatus : quint8 {
    RowUnmodified = 0x00,
    RowOriginal = 0x01,
    RowDeleted = 0x02,
    RowInserted = 0x04,
    RowModified = 0x08,
    RowUnused = 0x20,
    RowDetailsUpdated = 0x40,
};
inline bool rowVisible(quint8 status)
{
    return (status & 0x23) == 0;
}

// Change log entry kinds.
enum ChangeKind : quint32 { ChangeDelete = 2, ChangeInsert = 4, ChangeModify = 8, ChangeDetails = 64 };

// Blank marks of a value in a row.
enum Blank : quint8 { BlankNone = 0, BlankNull = 1, BlankNotChanged = 2 };

// A param the codecs do not interpret, kept so that a rewritten packet still carries it. Integers are qint64,
// texts QString, arrays QVariantList of qint64, anything else the raw value bytes (QByteArray).
struct PacketParam {
    QString name;
    quint32 typeWord = 0;
    QVariant value;
};

struct PacketColumn {
    FieldDef def;
    quint32 typeWord = 0;   // 0: derived from def when written
    quint16 attributes = 0; // descriptor attribute bits beyond hidden / read-only / required
    int provFlags = -1;     // PROVFLAGS when present
    QString origin;         // ORIGIN when present
    QString xmlName;        // the attribute name the XML form gave the field (its rows use it)
    QList<PacketParam> params;
    std::vector<PacketColumn> nested; // the columns of a nested table
    QList<PacketParam> nestedParams;  // the params of the nested level
};

struct PacketRow {
    quint8 status = 0;
    // One per column; a nested table's value is its rows as a binary packet. Date-times are wall-clock values in a
    // QDateTime marked UTC: use date() and time().
    QList<QVariant> values;
    QByteArray blanks; // one Blank per column
};

struct DataPacket {
    std::vector<PacketColumn> columns;
    std::vector<PacketRow> rows;
    std::vector<quint32> changeLog; // (record, original, kind) triples, records numbered from 1 in row order
    bool isDelta = false;
    int lcid = 0;              // 0 when absent
    QList<quint16> primaryKey; // 1-based field numbers with the packet's flag bits
    QList<quint16> defaultOrder;
    qint64 autoIncValue = -1;  // -1 when absent
    QList<PacketParam> params; // other packet params
};

// Throws "Invalid data packet" (with what is wrong) on anything that is not a sound packet.
DataPacket readPacket(const QByteArray &bytes); // binary or XML, told apart by the content
DataPacket readBinaryPacket(const QByteArray &bytes);
DataPacket readXmlPacket(const QByteArray &bytes);
bool looksLikeXmlPacket(const QByteArray &bytes);

QByteArray writeBinaryPacket(const DataPacket &packet);
QByteArray writeXmlPacket(const DataPacket &packet); // UTF-8 with its declaration

// The descriptor type word a field definition gets when the packet has none for it.
quint32 typeWordFor(const PacketColumn &column);
// The XML form's fieldtype name ("i4", "string.uni", "fixedFMT", "bin.hex", ...).
QString xmlFieldType(const PacketColumn &column);
PacketColumn columnFromDef(const FieldDef &def);

// The field list of a packet without building a dataset.
QList<FieldDef> packetFields(const QByteArray &bytes);

[[noreturn]] void throwInvalidPacket(const QString &detail = QString());

} // namespace kgw
