/*
 * Pins the packet codec at byte level. Little-endian readers look at header words at fixed
 * offsets, le32 builds search patterns, and oneRowPacket builds a one-field, one-row dataset and
 * returns its binary packet with the change log merged. The tests check the header and descriptor
 * bytes the writer chooses, Thai code page text, BCD values and slot sizes, nested tables carried
 * inline, unknown type words passed through untouched, field names that are not valid XML names,
 * and a delta's blank flags through XML. Most cases write a packet, reload it in binary and XML
 * forms and compare field summaries and visible rows.
 */
#include "datasetfixtures.h"

#include "config/codepage874.h"
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QDomDocument>
#include <QtEndian>
#include <QtTest>

using namespace kgw;

namespace {

// Reads four bytes at offset at as a little-endian value; at + 4 must not exceed the array's size.
quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Gives the four little-endian bytes of v, for finding type words and flags inside a written
// packet with contains or indexOf.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// size and decimals default to 0, for types that need neither.
FieldDef def(const char *name, FieldType type, int size = 0, int decimals = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.decimals = decimals;
    return d;
}

// Merging the change log before GetData makes the packet carry the row as plain data with no
// pending insert, so the tests see the writer's normal row layout.
QByteArray oneRowPacket(const FieldDef &field, const QVariant &value)
{
    ClientDataSet data;
    data.FieldDefs() = {field};
    data.CreateDataSet();
    data.Append();
    data.Fields(0).SetAsVariant(value);
    data.Post();
    data.MergeChangeLog();
    return data.GetData();
}

} // namespace

class TestPacketCodec : public QObject {
    Q_OBJECT
private slots:
    void connectorTypesSurviveBothForms()
    {
        ClientDataSet data;
        kgwtest::buildConnectorTypes(data);
        const QStringList fields = kgwtest::fieldSummary(data);
        const QStringList rows = kgwtest::visibleRows(data);
        QCOMPARE(rows.size(), 3);
        // The first field's summary must show it as a key field, so the round trips below also
        // cover the key flag.
        QVERIFY(fields.first().contains(QStringLiteral("key=1")));

        ClientDataSet binary;
        binary.SetData(data.GetData());
        QCOMPARE(kgwtest::fieldSummary(binary), fields);
        QCOMPARE(kgwtest::visibleRows(binary), rows);

        const QString xml = data.XMLData();
        QDomDocument dom;
        QVERIFY2(bool(dom.setContent(xml)), "XML form is not well-formed");
        ClientDataSet fromXml;
        fromXml.SetData(xml.toUtf8());
        QCOMPARE(kgwtest::fieldSummary(fromXml), fields);
        QCOMPARE(kgwtest::visibleRows(fromXml), rows);
        // and back to binary without loss
        ClientDataSet again;
        again.SetData(fromXml.GetData());
        // Binary to XML and back to binary must reproduce the starting packet byte for byte, not
        // just the same fields and rows.
        QCOMPARE(again.GetData(), data.GetData());
    }

    void writerFollowsPlatformChoices()
    {
        // An empty QString value, so the row's end shows how an empty string is written.
        const QByteArray plain = oneRowPacket(def("s", FieldType::String, 10), QString());
        QCOMPARE(u32At(plain, 0), 0xBDE01996u);
        QCOMPARE(u16At(plain, 4), quint16(1)); // version 1 without newer types
        QCOMPARE(u32At(plain, 8), 24u);
        QCOMPARE(u32At(plain, 14), 1u);
        QCOMPARE(u32At(plain, 18), 3u);
        QCOMPARE(u16At(plain, 22), quint16(plain.size() - 4));      // rows start where the metadata ends
        QVERIFY(plain.endsWith(QByteArray("\x00\x00\x01\x00", 4))); // "" as length 1 + NUL, not null
        QVERIFY(plain.contains(le32(0x00490001)));

        const QByteArray bcd = oneRowPacket(def("m", FieldType::FMTBcd, 15, 2), QStringLiteral("1.5"));
        // The same one-row packet with an FMTBcd field moves the version word from 1 to 2.
        QCOMPARE(u16At(bcd, 4), quint16(2)); // version 2 for a type above 11

        // 255 wide characters take 510 bytes, which is the WIDTH the descriptor must carry.
        const QByteArray wide = oneRowPacket(def("w", FieldType::WideString, 255), QStringLiteral("ก"));
        QVERIFY(wide.contains(le32(0x004A0002)));
        QVERIFY(wide.contains(QByteArray("WIDTH") + le32(0x00020002) + QByteArray("\xFE\x01", 2))); // 510 bytes
        QVERIFY(wide.endsWith(QByteArray("\x02\x00\x01\x0E", 4)));                                  // UTF-16LE

        const QByteArray memo = oneRowPacket(def("n", FieldType::Memo), QStringLiteral("x"));
        // The memo's SUBTYPE value has a 2-byte length of 5: the four letters of Text and the
        // closing NUL.
        QVERIFY(memo.contains(QByteArray("SUBTYPE") + le32(0x00490002) + QByteArray("\x05\x00Text\x00", 7)));

        FieldDef key = def("k", FieldType::Integer);
        key.inKey = true;
        const QByteArray keyed = oneRowPacket(key, 5);
        // A field flagged inKey must carry PROVFLAGS in its descriptor, and reading the
        // descriptors back must restore inKey.
        QVERIFY(keyed.contains(QByteArray("PROVFLAGS") + le32(0x80010004) + le32(7)));
        QVERIFY(packetFields(keyed).first().inKey);
    }

    void singleByteTextIsThaiCodePage()
    {
        QByteArray all;
        // Every byte from 0x20 to 0xFF in order, so byte b sits at index b - 0x20; for example
        // 0xA1 lands at index 0x81.
        for (int b = 0x20; b <= 0xFF; ++b)
            all.append(char(b));
        const QString text = fromCp874(all);
        QCOMPARE(text.at(0xA1 - 0x20), QChar(0x0E01));
        QCOMPARE(text.at(0xFB - 0x20), QChar(0x0E5B));
        QCOMPARE(text.at(0x80 - 0x20), QChar(0x20AC));
        QCOMPARE(text.at(0xDB - 0x20), QChar(0xFFFD)); // no character there
        // Each byte that maps to a real character must map back to that same single byte.
        for (int b = 0x20; b <= 0xFF; ++b) {
            if (text.at(b - 0x20) != QChar(0xFFFD))
                QCOMPARE(toCp874(text.mid(b - 0x20, 1)), QByteArray(1, char(b)));
        }
        // The emoji is two UTF-16 units in a QString, so the two characters give three unmappable
        // units and three question marks.
        QCOMPARE(toCp874(QStringLiteral("é😀")), QByteArray("???"));

        const QByteArray packet = oneRowPacket(def("t", FieldType::String, 20), QStringLiteral("ผล"));
        // The text field ends with a one-byte length of 2 and one code-page byte per character,
        // not UTF-8.
        QVERIFY(packet.endsWith(QByteArray("\x02\xBC\xC5", 3)));
    }

    void bcdValues_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        // written is stored and read is what AsString must then give, so the rows show which forms
        // are normalised: leading zeros are dropped, while trailing zeros of the scale are kept.
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("scale kept") << "12.50"
                                    << "12.50";
        QTest::newRow("negative") << "-1234567890.25"
                                  << "-1234567890.25";
        QTest::newRow("leading zeros") << "000.001"
                                       << "0.001";
        // 28 integer digits and 4 decimals fill the precision 32 and scale 4 that bcdValues gives
        // the field.
        QTest::newRow("32 digits") << "1234567890123456789012345678.9012"
                                   << "1234567890123456789012345678.9012";
    }

    void bcdValues()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        ClientDataSet data;
        data.SetData(oneRowPacket(def("m", FieldType::FMTBcd, 32, 4), written));
        QCOMPARE(data.Fields(0).AsString(), read);
        // Reloading the same dataset from its own XML checks the XML writer and reader on each
        // value as well.
        data.SetData(data.XMLData().toUtf8());
        QCOMPARE(data.Fields(0).AsString(), read);
    }

    void bcdSlotOfEitherSizeReads()
    {
        // A descriptor that says 10 bytes, and values that fill the full 18-byte slot some writers always use.
        QByteArray packet = oneRowPacket(def("m", FieldType::FMTBcd, 15, 2), QStringLiteral("64635.00"));
        // The type word written for this field is located in the bytes; changing only its low half
        // from 0x12 to 0x0A makes the descriptor claim 10 bytes while the row still holds the full
        // 18-byte value.
        const qsizetype at = packet.indexOf(le32(0x00120012));
        QVERIFY(at > 0);
        packet.replace(at, 4, le32(0x0012000A));
        ClientDataSet data;
        data.SetData(packet);
        QCOMPARE(data.Fields(0).AsString(), QStringLiteral("64635.00"));

        // The same descriptor with 10-byte values.
        DataPacket exact = readBinaryPacket(packet);
        // Writing through writeBinaryPacket after changing the type word makes the row values
        // follow the 10-byte descriptor, the other slot size the reader must accept.
        exact.columns[0].typeWord = 0x0012000A;
        data.SetData(writeBinaryPacket(exact));
        QCOMPARE(data.Fields(0).AsString(), QStringLiteral("64635.00"));
    }

    void nestedTablesRoundTrip()
    {
        // Nested rows travel inline in the outer row; the dataset hands them out as a packet of their own.
        ClientDataSet inner;
        inner.FieldDefs() = {def("Track", FieldType::String, 100), def("TrackValue", FieldType::Memo)};
        inner.CreateDataSet();
        for (const char *track : {"ORDER", "REPORT"}) {
            inner.Append();
            inner.Fields(0).SetAsString(QString::fromLatin1(track));
            inner.Fields(1).SetAsString(QStringLiteral("ค่า"));
            inner.Post();
        }
        // Merging leaves the inner packet with plain rows, so the nested value compared later
        // carries no pending inserts.
        inner.MergeChangeLog();

        DataPacket outer;
        PacketColumn id = columnFromDef(def("id", FieldType::Integer));
        PacketColumn items = columnFromDef(def("items", FieldType::DataSet));
        // The nested column descriptors are built from the inner dataset's own field definitions,
        // so the outer packet describes exactly the packet stored in its items value.
        for (const FieldDef &d : inner.FieldDefs())
            items.nested.push_back(columnFromDef(d));
        outer.columns = {id, items};
        PacketRow row;
        // The nested table's value is the inner dataset's whole binary packet; row.blanks holds
        // one zero byte per outer column.
        row.values = {QVariant(1), QVariant(inner.GetData())};
        row.blanks = QByteArray(2, '\0');
        outer.rows.push_back(row);
        // The second row reuses the blanks and gives items a null QVariant, the case that must
        // read back as IsNull.
        row.values = {QVariant(2), QVariant()};
        outer.rows.push_back(row);

        const QByteArray binary = writeBinaryPacket(outer);
        // Four descriptors: id, items and the two nested columns Track and TrackValue.
        QCOMPARE(u16At(binary, 12), quint16(4)); // all descriptors, nested ones included
        // The XML form is written from the binary packet read back, so both passes start from the
        // same packet.
        for (const QByteArray &form : {binary, writeXmlPacket(readBinaryPacket(binary))}) {
            ClientDataSet data;
            data.SetData(form);
            QCOMPARE(data.RecordCount(), 2);
            QCOMPARE(data.Fields(1).DataType(), FieldType::DataSet);
            ClientDataSet nested;
            // AsBytes hands out the nested rows as a packet of their own, which a fresh dataset
            // can load.
            nested.SetData(data.Fields(1).AsBytes());
            QCOMPARE(kgwtest::visibleRows(nested), kgwtest::visibleRows(inner));
            data.Next();
            QVERIFY(data.Fields(1).IsNull());
            // Both the binary and the XML form must write back to the exact binary built above.
            QCOMPARE(data.GetData(), binary);
        }
    }

    void unknownTypesAreCarriedByTheirTypeWord()
    {
        // A field of a type code we do not know (3 raw bytes) with a param of another unknown, varying type.
        QByteArray packet = QByteArray::fromHex("9619e0bd0100000018000000010001000000030000000000");
        packet += QByteArray("\x01u", 2) + le32(0x00190003) + QByteArray("\x00\x00\x01\x00", 4);
        packet += QByteArray("\x05XPARM", 6) + le32(0x00540002) + QByteArray("\x03\x00", 2) + "abc";
        packet += QByteArray("\x00\x00", 2);                        // packet params
        packet += QByteArray("\x00\x00", 2) + QByteArray("xyz", 3); // one row
        ClientDataSet data;
        data.SetData(packet);
        // The field of an unknown type gives back its three raw row bytes unchanged.
        QCOMPARE(data.Fields(0).AsBytes(), QByteArray("xyz"));
        // The first 24 bytes are the hand-written start; everything appended after it,
        // descriptors, params and the row, must come back byte for byte.
        QCOMPARE(data.GetData().mid(24), packet.mid(24));
    }

    void oddFieldNamesSurviveXml()
    {
        ClientDataSet data;
        // Names that cannot stand as XML names as they are (a leading digit, a slash, a space) sit
        // alongside plain ones and a Thai one.
        const QStringList names = {QStringLiteral("1st value"), QStringLiteral("a/b"), QStringLiteral("ราคา"),
                                   QStringLiteral("a b"),       QStringLiteral("a_b"), QStringLiteral("RowState")};
        for (const QString &name : names) {
            FieldDef d = def("", FieldType::String, 10);
            d.name = name;
            data.FieldDefs().append(d);
        }
        data.CreateDataSet();
        data.Append();
        for (int i = 0; i < names.size(); ++i)
            data.Fields(i).SetAsString(QString::number(i));
        data.Post();
        const QString xml = data.XMLData();
        QDomDocument dom;
        // The XML is the failure message, so a malformed document is shown in full.
        QVERIFY2(bool(dom.setContent(xml)), qPrintable(xml));
        // Both the XML and the binary form must give back the same field names and values.
        for (const QByteArray &form : {xml.toUtf8(), data.GetData()}) {
            ClientDataSet back;
            back.SetData(form);
            QCOMPARE(kgwtest::fieldSummary(back), kgwtest::fieldSummary(data));
            QCOMPARE(kgwtest::visibleRows(back), kgwtest::visibleRows(data));
        }
    }

    void deltaSurvivesXml()
    {
        ClientDataSet data;
        kgwtest::buildConnectorTypes(data);
        data.First();
        data.Edit();
        data.FieldByName(QStringLiteral("ratio")).SetAsFloat(2.25);
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("ใหม่"));
        data.Post();
        // The delta of a single edit is read as a packet, written as XML and read again without
        // any dataset in between.
        const DataPacket delta = readBinaryPacket(data.Delta());
        const DataPacket back = readXmlPacket(writeXmlPacket(delta));
        QVERIFY(back.isDelta);
        // Two rows: the original and the modified version of the edited record.
        QCOMPARE(back.rows.size(), size_t(2));
        QCOMPARE(back.rows[1].blanks, delta.rows[1].blanks);
        QCOMPARE(back.rows[1].blanks[0], char(BlankNotChanged)); // an absent value in a modified row: unchanged
        QCOMPARE(back.rows[1].values[3].toDouble(), 2.25);
        QCOMPARE(back.rows[1].values[8].toString(), QStringLiteral("ใหม่"));
    }
};

QTEST_GUILESS_MAIN(TestPacketCodec)
#include "tst_packetcodec.moc"
