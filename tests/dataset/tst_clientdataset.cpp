/*
 * Tests ClientDataSet through the calls callers use: field definitions and CreateDataSet, cursor
 * moves, Append/Edit/Post/Cancel, the change log and its delta packet, Locate, KeyToLocate and
 * indexes, events, and loading and saving packets. The helpers build a five-field people dataset,
 * append rows, and turn a thrown std::exception into its message, so a test can compare error
 * text; an empty string means nothing was thrown. Each slot builds its own dataset, so tests share
 * no state. Several tests call MergeChangeLog after their setup rows, so that ChangeCount and
 * Delta count only the changes made after it.
 */
#include "dataset/clientdataset.h"
#include "dataset/datapacket.h"

#include <QtTest>

using namespace kgw;

namespace {

// Sets only name, type and size; every other FieldDef member keeps its default, so a caller that
// needs one (decimals, for example) sets it on the result.
FieldDef def(const char *name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// id (integer), name (text 20), score (float), seen (date), note (memo)
void openPeople(ClientDataSet &data)
{
    // Assigning the list replaces any earlier definitions, and CreateDataSet opens an empty
    // dataset with the fields in this order; later tests rely on index 1 being name and index 2
    // being score.
    data.FieldDefs() = {def("id", FieldType::Integer), def("name", FieldType::String, 20),
                        def("score", FieldType::Float), def("seen", FieldType::Date), def("note", FieldType::Memo)};
    data.CreateDataSet();
}

void addPerson(ClientDataSet &data, int id, const QString &name)
{
    // Only id and name are set, so score, seen and note stay null in every row this adds. Each
    // call logs one insert until the next MergeChangeLog.
    data.Append();
    data.FieldByName(QStringLiteral("id")).SetAsInteger(id);
    data.FieldByName(QStringLiteral("name")).SetAsString(name);
    data.Post();
}

// Catches only std::exception, so any other thrown type still ends the test. A normal return gives
// a null QString, which tests read as "no error".
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// Walks from First until Eof, so the cursor ends past the last row; callers that check RecNo
// afterwards see the position the walk left.
QStringList names(ClientDataSet &data)
{
    QStringList out;
    for (data.First(); !data.Eof(); data.Next())
        out.append(data.FieldByName(QStringLiteral("name")).AsString());
    return out;
}

} // namespace

class TestClientDataSet : public QObject {
    Q_OBJECT
private slots:
    // Every cursor and edit call on a dataset that was never opened raises the same message, while
    // ChangeCount answers 0 and GetData a null array without throwing.
    void closedDatasetRefusesWork()
    {
        ClientDataSet data;
        const QString closed = QStringLiteral("Cannot perform this operation on a closed dataset");
        QVERIFY(!data.Active());
        QCOMPARE(errorOf([&] { data.RecordCount(); }), closed);
        QCOMPARE(errorOf([&] { data.First(); }), closed);
        QCOMPARE(errorOf([&] { data.Locate(QStringLiteral("id"), 1); }), closed);
        QCOMPARE(errorOf([&] { data.Append(); }), closed);
        QCOMPARE(errorOf([&] { data.Edit(); }), closed);
        QCOMPARE(data.ChangeCount(), 0);
        QVERIFY(data.GetData().isNull());
    }

    // Lookups by name ignore case. For an unknown name FieldByName throws and FindField returns
    // null.
    void fieldsByNameIgnoreCase()
    {
        ClientDataSet data;
        openPeople(data);
        QCOMPARE(data.FieldCount(), 5);
        QCOMPARE(data.FieldByName(QStringLiteral("NaMe")).Index(), 1);
        QCOMPARE(data.Fields(2).FieldName(), QStringLiteral("score"));
        QCOMPARE(errorOf([&] { data.FieldByName(QStringLiteral("missing")); }),
                 QStringLiteral("Field 'missing' not found"));
        QVERIFY(!data.FindField(QStringLiteral("missing")));
        QCOMPARE(data.FindField(QStringLiteral("ID"))->DataType(), FieldType::Integer);
    }

    // Each row writes one value into a single field named v of size 20 and states what AsString,
    // AsInteger and IsNull give after Post. An invalid asInteger means AsInteger must throw. The
    // float rows show integer reads rounding half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives
    // -2. Empty text makes numeric and date fields null, but a String field keeps an empty value
    // that is not null.
    void conversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QVariant>("asInteger"); // invalid: reading raises
        QTest::addColumn<bool>("isNull");
        QTest::newRow("float half to even down")
            << int(FieldType::Float) << QVariant(2.5) << "2.5" << QVariant(2) << false;
        QTest::newRow("float half to even up")
            << int(FieldType::Float) << QVariant(3.5) << "3.5" << QVariant(4) << false;
        QTest::newRow("negative half") << int(FieldType::Float) << QVariant(-2.5) << "-2.5" << QVariant(-2) << false;
        QTest::newRow("currency rounds") << int(FieldType::Currency) << QVariant(7.6) << "7.6" << QVariant(8) << false;
        QTest::newRow("empty text into integer")
            << int(FieldType::Integer) << QVariant(QString()) << "" << QVariant(0) << true;
        QTest::newRow("empty text into float")
            << int(FieldType::Float) << QVariant(QString()) << "" << QVariant(0) << true;
        QTest::newRow("empty text into date")
            << int(FieldType::Date) << QVariant(QString()) << "" << QVariant() << true;
        QTest::newRow("text into integer")
            << int(FieldType::Integer) << QVariant(QStringLiteral(" 42 ")) << "42" << QVariant(42) << false;
        QTest::newRow("memo read as integer")
            << int(FieldType::Memo) << QVariant(QStringLiteral("12")) << "12" << QVariant() << false;
        QTest::newRow("text date d/m/y") << int(FieldType::Date) << QVariant(QStringLiteral("05/01/2026"))
                                         << "2026-01-05" << QVariant() << false;
        QTest::newRow("text date-time iso")
            << int(FieldType::DateTime) << QVariant(QStringLiteral("2026-01-05 13:14:15")) << "2026-01-05 13:14:15"
            << QVariant() << false;
        QTest::newRow("text kept empty") << int(FieldType::String) << QVariant(QString()) << "" << QVariant(0) << false;
        QTest::newRow("bcd text") << int(FieldType::FMTBcd) << QVariant(QStringLiteral("0012.50")) << "12.50"
                                  << QVariant(12) << false;
        QTest::newRow("boolean") << int(FieldType::Boolean) << QVariant(true) << "True" << QVariant(1) << false;
    }

    void conversions()
    {
        QFETCH(int, type);
        QFETCH(QVariant, written);
        QFETCH(QString, asString);
        QFETCH(QVariant, asInteger);
        QFETCH(bool, isNull);
        ClientDataSet data;
        data.FieldDefs() = {def("v", FieldType(type), 20)};
        data.CreateDataSet();
        data.Append();
        Field f = data.FieldByName(QStringLiteral("v"));
        // Text goes through SetAsString, so the field's own parsing is exercised (trimming " 42 ",
        // reading a d/m/y date); other values go through SetAsVariant.
        if (written.typeId() == QMetaType::QString)
            f.SetAsString(written.toString());
        else
            f.SetAsVariant(written);
        data.Post();
        // f was taken before Post and is still read after it, so these checks also show that a
        // Field handle reads the committed row.
        QCOMPARE(f.IsNull(), isNull);
        QCOMPARE(f.AsString(), asString);
        if (asInteger.isValid())
            QCOMPARE(f.AsInteger(), asInteger.toLongLong());
        else
            QVERIFY(!errorOf([&] { f.AsInteger(); }).isEmpty());
    }

    // The failed setters leave the row in insert. Cancel drops it, so the last setter throws
    // because no row is being edited or inserted.
    void badTextIntoNumberRaises()
    {
        ClientDataSet data;
        openPeople(data);
        data.Append();
        QCOMPARE(errorOf([&] { data.FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("abc")); }),
                 QStringLiteral("'abc' is not a valid integer value"));
        QVERIFY(!errorOf([&] {
                     data.FieldByName(QStringLiteral("seen")).SetAsString(QStringLiteral("31/02/2026"));
                 }).isEmpty());
        data.Cancel();
        QVERIFY(!errorOf([&] { data.FieldByName(QStringLiteral("id")).SetAsInteger(1); }).isEmpty());
    }

    // Edit on an empty dataset starts an insert instead. The second Edit changes nothing, so the 7
    // already written survives and Post logs one change.
    void editOnEmptyDatasetInserts()
    {
        ClientDataSet data;
        openPeople(data);
        data.Edit();
        QCOMPARE(data.State(), DataSetState::Insert);
        data.FieldByName(QStringLiteral("id")).SetAsInteger(7);
        data.Edit(); // no-op while inserting
        QCOMPARE(data.State(), DataSetState::Insert);
        QCOMPARE(data.FieldByName(QStringLiteral("id")).AsInteger(), 7);
        data.Post();
        QCOMPARE(data.RecordCount(), 1);
        QCOMPARE(data.ChangeCount(), 1);
    }

    // An empty dataset reports RecNo 0 and Eof. After the names walk RecNo is still 3, and the
    // test expects Eof after Last. Insert at record 2 puts the new row before p2, not after it.
    void cursorWalksRows()
    {
        ClientDataSet data;
        openPeople(data);
        QVERIFY(data.Eof());
        QCOMPARE(data.RecNo(), 0);
        for (int i = 1; i <= 3; ++i)
            addPerson(data, i, QStringLiteral("p%1").arg(i));
        QCOMPARE(names(data), (list({"p1", "p2", "p3"})));
        QCOMPARE(data.RecNo(), 3);
        data.Last();
        QVERIFY(data.Eof());
        data.SetRecNo(2);
        QCOMPARE(data.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("p2"));
        data.Insert(); // before the current row
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("between"));
        data.Post();
        QCOMPARE(names(data), (list({"p1", "between", "p2", "p3"})));
    }

    // Cancel restores p1 and logs nothing. Next posts the pending edit, which counts as one
    // change, and Delete then removes p2, the row Next reached. The loop ends because each Delete
    // leaves the cursor on the next row until none remain. CancelUpdates undoes the edit and every
    // delete, back to the merged three rows.
    void editCancelDelete()
    {
        ClientDataSet data;
        openPeople(data);
        for (int i = 1; i <= 3; ++i)
            addPerson(data, i, QStringLiteral("p%1").arg(i));
        data.MergeChangeLog();
        QCOMPARE(data.ChangeCount(), 0);

        data.First();
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("changed"));
        data.Cancel();
        QCOMPARE(data.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("p1"));
        QCOMPARE(data.ChangeCount(), 0);

        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("changed"));
        data.Next(); // moving posts
        QCOMPARE(data.ChangeCount(), 1);
        data.Delete();
        QCOMPARE(names(data), (list({"changed", "p3"})));

        // Deleting rows in a loop ends.
        data.First();
        while (!data.Eof())
            data.Delete();
        QCOMPARE(data.RecordCount(), 0);
        data.CancelUpdates();
        QCOMPARE(names(data), (list({"p1", "p2", "p3"})));
    }

    // Of the changes that follow, only three reach the delta. Two edits of id 2 fold into one
    // modify, the edit of id 3 back to its own value drops out, and id 6, inserted and then
    // deleted, drops out as well. That leaves four delta rows: the original and modified rows of
    // id 2, the delete of id 4 and the insert of id 5.
    void deltaHasInsertsEditsAndDeletes()
    {
        ClientDataSet data;
        openPeople(data);
        for (int i = 1; i <= 4; ++i)
            addPerson(data, i, QStringLiteral("p%1").arg(i));
        data.MergeChangeLog();

        QVERIFY(data.Locate(QStringLiteral("id"), 2));
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("two"));
        data.FieldByName(QStringLiteral("score")).SetAsFloat(1.5);
        data.Post();
        data.Edit(); // a second edit of the same row is folded into one change
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("TWO"));
        data.Post();
        QVERIFY(data.Locate(QStringLiteral("id"), 3));
        data.Edit(); // an edit that is undone leaves nothing to send
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("x"));
        data.Post();
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("p3"));
        data.Post();
        QVERIFY(data.Locate(QStringLiteral("id"), 4));
        data.Delete();
        addPerson(data, 5, QStringLiteral("p5"));
        addPerson(data, 6, QStringLiteral("gone"));
        data.Delete();

        // Parsing the Delta bytes back into a DataPacket lets the test check each row's status and
        // per-field blank flags directly. The delta carries no change log of its own.
        const DataPacket delta = readBinaryPacket(data.Delta());
        QVERIFY(delta.isDelta);
        QVERIFY(delta.changeLog.empty());
        QCOMPARE(delta.rows.size(), size_t(4));
        // modify: original row (status 1) then new row (status 8), unchanged values marked not-changed
        QCOMPARE(delta.rows[0].status, quint8(RowOriginal));
        QCOMPARE(delta.rows[0].values[0].toInt(), 2);
        QCOMPARE(delta.rows[0].values[1].toString(), QStringLiteral("p2"));
        QCOMPARE(delta.rows[1].status, quint8(RowModified));
        QCOMPARE(delta.rows[1].blanks[0], char(BlankNotChanged));
        QCOMPARE(delta.rows[1].values[1].toString(), QStringLiteral("TWO"));
        QCOMPARE(delta.rows[1].values[2].toDouble(), 1.5);
        // Field 3 is seen, null before and after the edit, so it counts as not changed, just like
        // the untouched id in blanks[0].
        QCOMPARE(delta.rows[1].blanks[3], char(BlankNotChanged)); // null before and after
        QCOMPARE(delta.rows[2].status, quint8(RowDeleted));
        QCOMPARE(delta.rows[2].values[0].toInt(), 4);
        QCOMPARE(delta.rows[3].status, quint8(RowInserted));
        QCOMPARE(delta.rows[3].values[1].toString(), QStringLiteral("p5"));
    }

    // GetData carries the change log, so a copy loaded from it shows the same rows, the same
    // ChangeCount and a byte-identical Delta. The same holds after another round trip through the
    // XMLData text.
    void changeLogSurvivesGetDataAndSetData()
    {
        ClientDataSet data;
        openPeople(data);
        for (int i = 1; i <= 3; ++i)
            addPerson(data, i, QStringLiteral("p%1").arg(i));
        data.MergeChangeLog();
        data.First();
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("first"));
        data.Post();
        data.Last();
        data.Delete();
        addPerson(data, 9, QStringLiteral("new"));
        const QByteArray delta = data.Delta();

        ClientDataSet copy;
        copy.SetData(data.GetData());
        QCOMPARE(names(copy), (list({"first", "p2", "new"})));
        QCOMPARE(copy.ChangeCount(), data.ChangeCount());
        QCOMPARE(copy.Delta(), delta);
        copy.SetData(copy.XMLData().toUtf8());
        QCOMPARE(names(copy), (list({"first", "p2", "new"})));
        QCOMPARE(copy.Delta(), delta);
    }

    // Locate matches whole values, case-sensitively, and stops at the first match in the current
    // order. A search over several fields joined by ';' takes a QVariantList in the same order,
    // and a text value is converted to the field's type before comparing.
    void locateFindsFirstExactMatch()
    {
        ClientDataSet data;
        openPeople(data);
        addPerson(data, 1, QStringLiteral("Ann"));
        addPerson(data, 2, QStringLiteral("Bob"));
        addPerson(data, 3, QStringLiteral("Ann"));
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Ann")));
        QCOMPARE(data.RecNo(), 1);
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("ann"))); // case-sensitive
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("An")));  // whole value
        QVERIFY(data.Locate(QStringLiteral("name;id"), QVariantList{QStringLiteral("Ann"), 3}));
        QCOMPARE(data.RecNo(), 3);
        QVERIFY(data.Locate(QStringLiteral("ID"), QStringLiteral("2"))); // the value takes the field's type
        QCOMPARE(data.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Bob"));
        QVERIFY(!data.Locate(QStringLiteral("id"), QStringLiteral("x")));
        // the field holds 20 characters: a longer text must not match by its first 20
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("Bob and a long tail beyond twenty")));

        // The index follows edits, inserts and deletes made after it was built.
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Ann"));
        data.Post();
        // The failed searches above left the cursor on Bob (id 2), so the edit renames that row.
        // The lookup sees the new name straight away and no longer finds Bob.
        QVERIFY(data.Locate(QStringLiteral("name;id"), QVariantList{QStringLiteral("Ann"), 2}));
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("Bob")));
        data.First();
        data.Delete();
        // Deleting the first row removes Ann with id 1, so the first Ann is now id 2.
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Ann")));
        QCOMPARE(data.FieldByName(QStringLiteral("id")).AsInteger(), 2);
        addPerson(data, 4, QStringLiteral("Cy"));
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Cy")));
        // The rows are now id 2, id 3 and id 4, so Cy is record 3.
        QCOMPARE(data.RecNo(), 3);
        data.Append();
        data.Post(); // a row of nulls
        // An invalid QVariant matches the null name of the row posted with no values, record 4.
        QVERIFY(data.Locate(QStringLiteral("name"), QVariant()));
        QCOMPARE(data.RecNo(), 4);

        // ... and the merge of those changes, which numbers the records afresh.
        data.MergeChangeLog();
        // After the merge the rows are Ann (2), Ann (3), Cy (4) and the null row. The cursor is
        // left on Cy, which the next edit renames to Dee.
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Ann")));
        QCOMPARE(data.FieldByName(QStringLiteral("id")).AsInteger(), 2);
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Cy")));
        QCOMPARE(data.RecNo(), 3);
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("Bob")));
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Dee"));
        data.Post();
        data.MergeChangeLog();
        QVERIFY(data.Locate(QStringLiteral("name"), QStringLiteral("Dee")));
        QCOMPARE(data.FieldByName(QStringLiteral("id")).AsInteger(), 4);
        QVERIFY(!data.Locate(QStringLiteral("name"), QStringLiteral("Cy")));
        QVERIFY(data.Locate(QStringLiteral("name;id"), QVariantList{QStringLiteral("Ann"), 3}));
        QCOMPARE(data.RecNo(), 2);
    }

    // With two decimals, "12.50" is found by the text "12.5" and by the double 12.5, because the
    // values are compared as numbers; "12.51" is a different value.
    void locateComparesDecimalsByValue()
    {
        ClientDataSet data;
        FieldDef amount = def("amount", FieldType::FMTBcd, 10);
        amount.decimals = 2;
        data.FieldDefs() = {amount};
        data.CreateDataSet();
        data.Append();
        data.Fields(0).SetAsString(QStringLiteral("12.50"));
        data.Post();
        QVERIFY(data.Locate(QStringLiteral("amount"), QStringLiteral("12.5")));
        QVERIFY(data.Locate(QStringLiteral("amount"), 12.5));
        QVERIFY(!data.Locate(QStringLiteral("amount"), QStringLiteral("12.51")));
    }

    // Two values that Locate takes for the same row give the same key, whatever their types; others do not.
    void keyToLocateIsWhatLocateCompares_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("one");
        QTest::addColumn<QVariant>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("a number and its text") << "id" << QVariant(7) << QVariant(QStringLiteral(" 7")) << true;
        QTest::newRow("two numbers") << "id" << QVariant(7) << QVariant(8) << false;
        QTest::newRow("text of another case")
            << "name" << QVariant(QStringLiteral("Ann")) << QVariant(QStringLiteral("ann")) << false;
        QTest::newRow("decimals by value") << "amount" << QVariant(QStringLiteral("12.50")) << QVariant(12.5) << true;
        QTest::newRow("two fields") << "name;id" << QVariant(QVariantList{QStringLiteral("Ann"), 3})
                                    << QVariant(QVariantList{QStringLiteral("Ann"), QStringLiteral("3")}) << true;
        QTest::newRow("two fields, one differs") << "name;id" << QVariant(QVariantList{QStringLiteral("Ann"), 3})
                                                 << QVariant(QVariantList{QStringLiteral("Ann"), 4}) << false;
    }

    // KeyToLocate returns true and fills a key string for each value set. The test then checks
    // that two value sets give the same key exactly when Locate finds the row written from one by
    // searching with the other.
    void keyToLocateIsWhatLocateCompares()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, one);
        QFETCH(QVariant, other);
        QFETCH(bool, same);
        ClientDataSet data;
        FieldDef amount = def("amount", FieldType::FMTBcd, 10);
        amount.decimals = 2;
        data.FieldDefs() = {def("id", FieldType::Integer), def("name", FieldType::String, 20), amount};
        data.CreateDataSet();
        QString oneKey, otherKey;
        QVERIFY(data.KeyToLocate(fields, one, oneKey));
        QVERIFY(data.KeyToLocate(fields, other, otherKey));
        QCOMPARE(oneKey == otherKey, same);

        // Locate agrees: a row of the first values is found by the second exactly when the keys are the same.
        data.Append();
        // A single value is wrapped in a list, so values pair with the split field names by index.
        // Each value is written as text, so the row holds the field's converted form.
        const QVariantList values = one.typeId() == QMetaType::QVariantList ? one.toList() : QVariantList{one};
        const QStringList names = fields.split(u';');
        for (int i = 0; i < names.size(); ++i)
            data.FieldByName(names[i]).SetAsString(values[i].toString());
        data.Post();
        QCOMPARE(data.Locate(fields, other), same);

        QString tooLong;
        // Text longer than the name field's 20 characters yields no key, just as Locate never
        // matches it.
        QVERIFY(!data.KeyToLocate(QStringLiteral("name"), QStringLiteral("longer than the twenty it holds"), tooLong));
    }

    // A descending index on name puts the Track rows before the Data rows, and equal names keep
    // their stored order (2 before 4, 1 before 3). RecNo follows the active index: id 3 is record
    // 4 under it and record 3 after SetIndexName with an empty name, and the cursor stays on the
    // same row through the switch.
    void descendingIndexKeepsStoredOrderOfEqualKeys()
    {
        ClientDataSet data;
        openPeople(data);
        const QList<QPair<int, const char *>> rows = {{1, "Data"}, {2, "Track"}, {3, "Data"}, {4, "Track"}};
        for (const auto &[id, kind] : rows)
            addPerson(data, id, QString::fromLatin1(kind));
        data.AddIndex(QStringLiteral("bySync"), QStringLiteral("name"), true);
        data.SetIndexName(QStringLiteral("bySync"));
        QCOMPARE(data.IndexName(), QStringLiteral("bySync"));
        QStringList ids;
        for (data.First(); !data.Eof(); data.Next())
            ids.append(data.FieldByName(QStringLiteral("id")).AsString());
        QCOMPARE(ids, (list({"2", "4", "1", "3"})));
        QVERIFY(data.Locate(QStringLiteral("id"), 3));
        QCOMPARE(data.RecNo(), 4);
        data.SetIndexName(QString());
        QCOMPARE(data.FieldByName(QStringLiteral("id")).AsInteger(), 3);
        QCOMPARE(data.RecNo(), 3);
    }

    // Handlers are set and calls cleared after the setup rows, so only First and Delete are
    // recorded: First fires AfterScroll, and Delete fires AfterDelete with no further scroll
    // event.
    void eventsFire()
    {
        ClientDataSet data;
        openPeople(data);
        QStringList calls;
        data.BeforePost = [&](ClientDataSet &) { calls << QStringLiteral("beforePost"); };
        data.AfterPost = [&](ClientDataSet &) { calls << QStringLiteral("afterPost"); };
        data.AfterDelete = [&](ClientDataSet &) { calls << QStringLiteral("afterDelete"); };
        data.AfterScroll = [&](ClientDataSet &) { calls << QStringLiteral("afterScroll"); };
        addPerson(data, 1, QStringLiteral("a"));
        addPerson(data, 2, QStringLiteral("b"));
        calls.clear();
        data.First();
        data.Delete();
        QCOMPARE(calls, (list({"afterScroll", "afterDelete"})));
        calls.clear();
        // A BeforePost that throws aborts Post. The message comes out of Post unchanged, the row
        // stays in edit, and ChangeCount stays at 3 (two inserts and one delete).
        data.BeforePost = [&](ClientDataSet &) { throw std::runtime_error("refused"); };
        data.Edit();
        data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("c"));
        QCOMPARE(errorOf([&] { data.Post(); }), QStringLiteral("refused"));
        QCOMPARE(data.State(), DataSetState::Edit); // the row stays in edit, nothing logged
        QCOMPARE(data.ChangeCount(), 3);
    }

    // A null QByteArray closes the dataset without error. The empty but non-null QByteArray("")
    // and the text are both refused with "Invalid data packet", and the dataset stays closed.
    void setDataNullEmptyAndGarbage()
    {
        ClientDataSet data;
        openPeople(data);
        addPerson(data, 1, QStringLiteral("a"));
        const QByteArray packet = data.GetData();
        data.SetData(QByteArray());
        QVERIFY(!data.Active());
        QVERIFY(data.GetData().isNull());
        QCOMPARE(errorOf([&] { data.SetData(QByteArray("")); }), QStringLiteral("Invalid data packet"));
        QCOMPARE(errorOf([&] { data.SetData(QByteArray("not a packet at all, sorry")); }),
                 QStringLiteral("Invalid data packet"));
        QVERIFY(!data.Active());
        data.SetData(packet);
        QCOMPARE(data.RecordCount(), 1);
        data.Close();
        QCOMPARE(data.GetData(), packet); // a closed dataset hands back the packet last loaded
    }

    // EmptyDataSet deletes the merged rows through the change log: two deletes are counted, and
    // the delta holds two deleted rows.
    void emptyDataSetDeletesThroughTheLog()
    {
        ClientDataSet data;
        openPeople(data);
        addPerson(data, 1, QStringLiteral("a"));
        addPerson(data, 2, QStringLiteral("b"));
        data.MergeChangeLog();
        data.EmptyDataSet();
        QCOMPARE(data.RecordCount(), 0);
        QCOMPARE(data.ChangeCount(), 2);
        const DataPacket delta = readBinaryPacket(data.Delta());
        QCOMPARE(delta.rows.size(), size_t(2));
        QCOMPARE(delta.rows[0].status, quint8(RowDeleted));
    }

    // The Thai name round-trips through both the binary and the XML file. For a missing file, the
    // error message must contain the file name. QTemporaryDir removes its files when it goes out
    // of scope.
    void filesAndStreams()
    {
        QTemporaryDir dir;
        ClientDataSet data;
        openPeople(data);
        addPerson(data, 1, QStringLiteral("ไทย"));
        const QString binary = dir.filePath(QStringLiteral("p.cds"));
        const QString xml = dir.filePath(QStringLiteral("p.xml"));
        data.SaveToFile(binary);
        data.SaveToFile(xml, PacketFormat::Xml);
        for (const QString &path : {binary, xml}) {
            ClientDataSet back;
            back.LoadFromFile(path);
            QCOMPARE(names(back), QStringList{QStringLiteral("ไทย")});
        }
        ClientDataSet missing;
        QVERIFY(errorOf([&] {
                    missing.LoadFromFile(dir.filePath(QStringLiteral("none.cds")));
                }).contains(QStringLiteral("none.cds")));
    }
};

// The class has Q_OBJECT in this .cpp, so the generated moc file must be included here;
// GUILESS_MAIN runs the tests with no GUI application.
QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
