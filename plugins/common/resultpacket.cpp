#include "resultpacket.h"

#include "preparedstatement.h"
#include "resultrows.h"
#include "streamchoice.h"
#include "tablecatalog.h"

#include "config/error.h"
#include "dataset/valueconversion.h"

#include <QSet>

#include <mysql.h>

#include <map>
#include <optional>

namespace kgw::plugin {

namespace {

// A statement is sent on its own: a closing semicolon, harmless in a client's editor, would be an error.
QByteArray statementTextOf(const QString &sql)
{
    QString statementText = sql.trimmed();
    while (statementText.endsWith(QLatin1Char(';')))
        statementText = statementText.chopped(1).trimmed();
    return statementText.toUtf8();
}

// The text protocol is the lighter exchange for the server and for us. A result with a FLOAT column is read again
// over the binary protocol; selects have no effect of their own, so running one twice changes nothing.
void readStoredResult(MySqlSession &session, const QByteArray &text, PacketWriter &out)
{
    if (!readTextResult(session, text, out))
        readBinaryResult(session, text, out);
    out.finish();
}

// The rows the select will give, counted by the server. Nothing when the text cannot stand as a derived table (two
// columns of one name, a closing comment, a statement other than a select): such a result is then stored whole as
// before.
std::optional<quint64> countedRows(MySqlSession &session, const QByteArray &text)
{
    return session.numberOf(QByteArrayLiteral("select count(*) from (") + text + QByteArrayLiteral(") as counted"));
}

} // namespace

void selectToPackets(MySqlSession &session, const QString &sql, int rowsPerPacket,
                     const std::function<void(const QByteArray &packet, quint64 total)> &deliver)
{
    PacketWriter out(rowsPerPacket, deliver);
    readStoredResult(session, statementTextOf(sql), out);
}

void streamSelectToPackets(MySqlSession &session, const QString &sql, int rowsPerPacket,
                           const std::function<void(const QByteArray &packet, quint64 total)> &deliver)
{
    const QByteArray text = statementTextOf(sql);
    // The count and the rows in one transaction: the count, its first read, takes the snapshot (where the tables keep
    // versions of their rows) that the rows then come from, so the count is the number of rows that follow.
    Transaction snapshot(session);
    const std::optional<quint64> total = countedRows(session, text);
    PacketWriter out(rowsPerPacket, deliver);
    if (!total) {
        readStoredResult(session, text, out);
    } else {
        PreparedStatement select(session, text);
        const bool streamed =
            packetReadFor(session, select) == PacketRead::Streamed && readTextResult(session, text, out, *total);
        if (!streamed)
            readCursorResult(session, select, ServerCursor{*total, static_cast<unsigned long>(qMax(1, rowsPerPacket))},
                             out);
        out.finish();
    }
    snapshot.commit();
}

QByteArray selectToPacket(MySqlSession &session, const QString &sql)
{
    QByteArray packet;
    selectToPackets(session, sql, 0, [&](const QByteArray &bytes, quint64) { packet = bytes; });
    return packet;
}

PacketWriter::PacketWriter(int rowsPerPacket, Deliver deliver)
    : m_rowsPerPacket(rowsPerPacket), m_deliver(std::move(deliver))
{}

PacketWriter::~PacketWriter() = default;

namespace {

// What the packets of a result carry before their rows: its columns' types and the packet's fields.
struct ResultShape {
    QList<ColumnType> columns;
    std::vector<PacketColumn> fields;
};

ResultShape shapeOf(const MYSQL_FIELD *fields, unsigned count)
{
    ResultShape shape;
    QSet<QString> names;
    for (unsigned i = 0; i < count; ++i) {
        shape.columns.append(columnTypeOf(fields[i]));
        const FieldDef &def = shape.columns.last().field;
        // A packet's fields are found by name: two of one name could not be told apart.
        const QString name = def.name.toLower();
        if (names.contains(name))
            throw Error(QStringLiteral("Duplicate field name '%1'").arg(def.name));
        names.insert(name);
        shape.fields.push_back(columnFromDef(def));
    }
    return shape;
}

// The shapes of the results a thread read lately: a pass reads the same few selects again and again.
const ResultShape &knownShape(const QByteArray &signature, const MYSQL_FIELD *fields, unsigned count)
{
    thread_local std::map<QByteArray, ResultShape> known;
    if (auto found = known.find(signature); found != known.end())
        return found->second;
    if (known.size() >= 64)
        known.clear();
    return known.emplace(signature, shapeOf(fields, count)).first->second;
}

} // namespace

void PacketWriter::start(MySqlSession &session, const MYSQL_FIELD *fields, unsigned count, quint64 total)
{
    const QByteArray signature = TableCatalog::resultSignature(fields, count);
    session.tables().check(signature, fields, count);
    const ResultShape &shape = knownShape(signature, fields, count);
    m_total = total;
    m_columns = shape.columns;
    m_packet = DataPacket();
    m_packet.columns = shape.fields;
}

QList<QVariant> &PacketWriter::newRow()
{
    PacketRow &row = m_packet.rows.emplace_back();
    row.values.resize(m_columns.size());
    return row.values;
}

namespace {

// A value the readers already made in the form its field holds (a whole number for an integer field, a double, a date
// or time, bytes): nothing to convert. Text and decimals still go through the field's conversion, which checks them.
bool heldAsIs(FieldType type, const QVariant &value)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return value.typeId() == QMetaType::Int;
    case FieldType::LargeInt:
        return value.typeId() == QMetaType::LongLong;
    case FieldType::Float:
        return value.typeId() == QMetaType::Double;
    case FieldType::Date:
        return value.typeId() == QMetaType::QDate;
    case FieldType::Time:
        return value.typeId() == QMetaType::QTime;
    case FieldType::Blob:
        return value.typeId() == QMetaType::QByteArray;
    default:
        return false;
    }
}

} // namespace

void PacketWriter::rowDone()
{
    QList<QVariant> &values = m_packet.rows.back().values;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const FieldDef &field = m_columns[i].field;
        if (!values[i].isNull() && !heldAsIs(field.type, values[i]))
            values[i] = values::coerce(field, values[i]);
    }
    if (int(m_packet.rows.size()) == m_rowsPerPacket)
        deliverRows();
}

void PacketWriter::finish()
{
    if (!m_packet.rows.empty() || !m_delivered)
        deliverRows();
}

void PacketWriter::deliverRows()
{
    m_deliver(writeBinaryPacket(m_packet), m_total);
    m_delivered = true;
    m_packet.rows.clear();
}

void noRowsToCarry()
{
    throw Error("The statement returns no rows to put in a data packet");
}

void valueError(const ColumnType &type, const QString &what)
{
    throw RecordError(
        QStringLiteral("Column '%1' holds %2, which the data packet cannot carry").arg(type.field.name, what),
        QString(), type.field.name);
}

} // namespace kgw::plugin
