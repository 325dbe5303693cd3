/*
 * Builds seed packets for the fuzz targets with the dataset's own writers. buildSample fills a
 * table that has one field per field type, stores three rows and then leaves an edit, a delete and
 * an insert in the change log. samplePackets writes that table twice, with and without the log,
 * plus the mapping store read from the JSON fixture when it can be read. sampleChangePackets
 * writes only the pending changes, in binary and as XML. fillRow addresses every field by name, so
 * it has to match the FieldDefs that buildSample sets.
 */
#include "samplepackets.h"

#include "mapping/mappingjson.h"

#include <QFile>

namespace kgwfuzz {

using namespace kgw;

namespace {

// Size and decimals default to 0 for the field types whose definition takes no width.
FieldDef def(const char *name, FieldType type, int size = 0, int decimals = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.decimals = decimals;
    return d;
}

// Each value is derived from id so that rows differ: for id 3, small is -3, word 65532, amount
// "-1234.03" (id padded to two digits), bcd "3000", and picture is the 7-byte string repeated
// three times, 21 bytes. The texts mix quotes, XML markup characters, control characters, a
// backslash and a character outside the basic plane.
void fillRow(ClientDataSet &data, int id, const QString &text)
{
    data.FieldByName(QStringLiteral("id")).SetAsInteger(id);
    data.FieldByName(QStringLiteral("small")).SetAsInteger(-id);
    data.FieldByName(QStringLiteral("word")).SetAsInteger(65535 - id);
    data.FieldByName(QStringLiteral("big")).SetAsInteger(Q_INT64_C(9007199254740993) * id);
    data.FieldByName(QStringLiteral("flag")).SetAsVariant(id % 2 == 0);
    data.FieldByName(QStringLiteral("ratio")).SetAsFloat(0.1 * id);
    data.FieldByName(QStringLiteral("price")).SetAsFloat(12.5 * id);
    data.FieldByName(QStringLiteral("amount")).SetAsString(QStringLiteral("-1234.%1").arg(id, 2, 10, QLatin1Char('0')));
    data.FieldByName(QStringLiteral("bcd")).SetAsString(QString::number(id * 1000));
    data.FieldByName(QStringLiteral("born")).SetAsDateTime(QDateTime(QDate(1899, 12, 30 - id), QTime(0, 0)));
    data.FieldByName(QStringLiteral("at")).SetAsVariant(QTime(23, 59, 59 - id, 999));
    data.FieldByName(QStringLiteral("stamp")).SetAsDateTime(QDateTime(QDate(2026, 2, 28), QTime(7, 8, id, 10)));
    data.FieldByName(QStringLiteral("name")).SetAsString(text);
    data.FieldByName(QStringLiteral("wide")).SetAsString(QStringLiteral("ครีเอตินิน \"<&>' \r\n\t\\ 😀"));
    data.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("บรรทัดหนึ่ง\nline %1").arg(id));
    data.FieldByName(QStringLiteral("widenote")).SetAsString(QStringLiteral("wide memo 😀 %1").arg(id));
    data.FieldByName(QStringLiteral("picture")).SetAsBytes(QByteArray("\x00\x01\xFF<>&", 7).repeated(id));
}

// Three stored rows, then an edit (one value to null), a delete and an insert still in the change log.
void buildSample(ClientDataSet &data)
{
    // id is the key and must not be null, so each row, the inserted one included, needs its own
    // id.
    FieldDef id = def("id", FieldType::Integer);
    id.inKey = true;
    id.required = true;
    data.FieldDefs() = {
        id,
        def("small", FieldType::SmallInt),
        def("word", FieldType::Word),
        def("big", FieldType::LargeInt),
        def("flag", FieldType::Boolean),
        def("ratio", FieldType::Float),
        def("price", FieldType::Currency),
        def("amount", FieldType::FMTBcd, 12, 2),
        def("bcd", FieldType::BCD, 10),
        def("born", FieldType::Date),
        def("at", FieldType::Time),
        def("stamp", FieldType::DateTime),
        def("name", FieldType::String, 20),
        def("wide", FieldType::WideString, 100),
        def("note", FieldType::Memo),
        def("widenote", FieldType::WideMemo),
        def("picture", FieldType::Blob),
    };
    data.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        data.Append();
        fillRow(data, i, QStringLiteral("ผลแล็บ %1").arg(i));
        data.Post();
    }
    // Merging turns the three appended rows into stored rows, so the edit, the delete and the
    // insert that follow are the only pending changes.
    data.MergeChangeLog();
    data.First();
    data.Edit();
    data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("edited"));
    // Clear leaves ratio null, so the change log holds a modification to null as well as a text
    // edit.
    data.FieldByName(QStringLiteral("ratio")).Clear();
    data.Post();
    // The edit was on the first stored row; Next moves to the second one, and that is the row
    // deleted.
    data.Next();
    data.Delete();
    data.Append();
    // The inserted row takes id 4, which none of the three stored rows has.
    fillRow(data, 4, QString());
    data.Post();
}

QByteArray inForm(const ClientDataSet &data, PacketFormat format)
{
    // Binary goes through GetData; any other format is the XML text encoded as UTF-8.
    return format == PacketFormat::Binary ? data.GetData() : data.XMLData().toUtf8();
}

} // namespace

QByteArray sourceFile(const QString &relative)
{
    // KGW_FUZZ_SOURCE_DIR is a string literal joined to "/" at compile time; a file that cannot be
    // opened gives an empty array instead of an error.
    QFile file(QStringLiteral(KGW_FUZZ_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> samplePackets(PacketFormat format)
{
    QList<QByteArray> packets;
    ClientDataSet data;
    buildSample(data);
    packets.append(inForm(data, format));
    // After the merge, the second packet holds the same current rows (row 2 gone, the edit and the
    // insert applied) and no change log.
    data.MergeChangeLog();
    packets.append(inForm(data, format));

    const QByteArray json = sourceFile(QStringLiteral("tests/fixtures/mapping/lab_mapping.json"));
    // Without the fixture the list has two packets instead of three.
    if (!json.isEmpty()) {
        ClientDataSet mapping;
        MappingStoreFromJson(json, mapping);
        packets.append(inForm(mapping, format));
    }
    return packets;
}

QList<QByteArray> sampleChangePackets()
{
    ClientDataSet data;
    buildSample(data);
    // Delta holds only the pending changes; loading it into a second dataset lets XMLData write
    // those same changes as XML.
    const QByteArray delta = data.Delta();
    ClientDataSet xml;
    xml.SetData(delta);
    return {delta, xml.XMLData().toUtf8()};
}

} // namespace kgwfuzz
