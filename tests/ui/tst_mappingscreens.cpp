// Pictures of the three mapping dialogs as an operator sees them, grabbed off screen. With KGW_SCREENSHOT_DIR set
// (scripts/editor-screenshots sets it to docs/) they are kept as editor-tables.png, editor-fields.png and
// editor-sql.png; otherwise the test only checks that every dialog renders.

#include "editortest.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/mappingfieldsform.h"
#include "ui/mappingtablesform.h"
#include "ui/navigatorbar.h"
#include "ui/sqlpopupform.h"
#include "ui/textlines.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kgw;
using namespace kgw::ui;
using namespace editortest;

namespace {

// Each name gets a fresh database in initTestCase, so the pictures show only the tables created
// below and nothing left over from earlier runs.
const QString KovraDb = u"kgw_edscreens_kovra"_qs;
const QString GatewayDb = u"kgw_edscreens_gateway"_qs;

} // namespace

class TestMappingScreens : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the three pictures. It builds both databases, a program folder that points
    // at them, and a gwdata.data holding four table mappings that all three dialogs then read.
    void initTestCase();
    void tablesEditor();
    void fieldsEditor();
    void sqlEditor();

private:
    // Grabs `widget` as it is drawn now and writes it as the PNG `name` under m_outDir. A failed
    // grab or save fails the running test.
    void save(QWidget *widget, const QString &name);
    std::unique_ptr<kgwtest::ProgramFolder> m_folder;
    // Fallback output folder. It is removed with the test object, so the pictures outlast the run
    // only when KGW_SCREENSHOT_DIR points elsewhere.
    QTemporaryDir m_scratch;
    QString m_outDir;
};

void TestMappingScreens::initTestCase()
{
    m_outDir = qEnvironmentVariable("KGW_SCREENSHOT_DIR", m_scratch.path());
    // mkpath also succeeds when the folder already exists, so docs/ can be reused from run to run.
    QVERIFY(QDir().mkpath(m_outDir));

    kgwtest::TestDb db;
    db.recreateDatabase(KovraDb);
    // The two lab_head tables match except for their last column (report_date against lis_status),
    // so the generated field mapping shows both matched and unmatched columns.
    db.exec(u"CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), hn VARCHAR(9), "
            "order_date DATE, doctor_code VARCHAR(7), confirm_report CHAR(1), report_date DATE)"_qs);
    db.recreateDatabase(GatewayDb);
    db.exec(u"CREATE TABLE LAB_HEAD (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), hn VARCHAR(9), "
            "order_date DATE, doctor_code VARCHAR(7), confirm_report CHAR(1), lis_status VARCHAR(20))"_qs);

    m_folder = std::make_unique<kgwtest::ProgramFolder>();
    m_folder->writeConfig(KovraDb, GatewayDb);
    m_folder->installConnectors();

    const QStringList columns = {u"table_src_name"_qs, u"table_target_name"_qs, u"activate"_qs, u"SyncType"_qs,
                                 u"srcCondition"_qs};
    ClientDataSet tables;
    // Values are positional against `columns`. The rows without a condition leave srcCondition
    // empty, and the doctor condition ends in CRLF, the form in which the editors store
    // conditions.
    tables.SetData(packetOf(MappingLayout::Tables, columns,
                            {{u"lab_head"_qs, u"LAB_HEAD"_qs, u"Y"_qs, u"Track"_qs},
                             {u"lab_order"_qs, u"LAB_ORDER"_qs, u"Y"_qs, u"Track"_qs},
                             {u"doctor"_qs, u"DOCTOR"_qs, u"Y"_qs, u"Data"_qs, u"active = 'Y'\r\n"_qs},
                             {u"lab_items"_qs, u"LAB_ITEMS"_qs, u"N"_qs, u"Data"_qs}}));
    SaveMappingStore(tables, m_folder->filePath(u"gwdata.data"_qs));
}

void TestMappingScreens::save(QWidget *widget, const QString &name)
{
    // Lets pending layout and paint work, such as the resize just before the call, take effect so
    // the grab shows the final size.
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(QDir(m_outDir).filePath(name)));
}

void TestMappingScreens::tablesEditor()
{
    TformMappingTables dialog;
    dialog.show();
    settle(dialog.grid());
    // The resize comes after settle and sets the picture size. The row count checks that all four
    // stored mappings were loaded.
    dialog.resize(1000, 320);
    QCOMPARE(dialog.grid()->model()->rowCount(), 4);
    save(&dialog, u"editor-tables.png"_qs);
}

void TestMappingScreens::fieldsEditor()
{
    TformMappingFields dialog;
    dialog.setsrcTableName(u"lab_head"_qs);
    dialog.settargetTablename(u"LAB_HEAD"_qs);
    dialog.setWindowTitle(u"Mapping Fields (lab_head <--> LAB_HEAD)"_qs);
    // Clears any maximised or minimised state so that the resize below decides the picture size.
    dialog.setWindowState(Qt::WindowNoState);
    dialog.show();
    dialog.resize(1280, 640);
    // btnGen fills the fields grid from the columns of the two lab_head tables created in
    // initTestCase.
    QTest::mouseClick(dialog.findChild<QPushButton *>(u"btnGen"_qs), Qt::LeftButton);
    settle(dialog.fieldsGrid());

    // A report event writes a fixed status into the gateway row.
    DataGrid *tracks = dialog.transferGrid();
    // Making field row 5 current is what the transfer grid follows, so the track added below
    // belongs to that field.
    dialog.fieldsGrid()->view()->setCurrentIndex(dialog.fieldsGrid()->model()->index(5, 1));
    settle(tracks);
    tracks->navigator()->button(u"navInsert"_qs)->click();
    settle(tracks);
    setCell(tracks, 0, u"cxGridDBTableView1Track"_qs, u"ORDER-REPORT"_qs);
    setCell(tracks, 0, u"cxGridDBTableView1TrackType"_qs, u"FixValue"_qs);
    // The check-box column is set through the model's CheckStateRole, because setCell only enters
    // text.
    tracks->model()->setData(tracks->model()->index(0, 3), Qt::Checked, Qt::CheckStateRole);
    setCell(tracks, 0, u"cxGridDBTableView1TrackValue"_qs, u"Y"_qs);
    // Posting commits the new track row. The fields grid is settled again afterwards because the
    // posted track shows in it.
    tracks->navigator()->button(u"navPost"_qs)->click();
    settle(tracks);
    settle(dialog.fieldsGrid());
    QCOMPARE(dialog.fieldsGrid()->model()->rowCount(), 7);
    save(&dialog, u"editor-fields.png"_qs);
}

void TestMappingScreens::sqlEditor()
{
    TFormSQLPopUp dialog;
    // The condition has a comment line, non-ASCII text and a subquery, so the picture shows
    // several kinds of syntax the editor colours.
    dialog.setSQLText(linesFromText(u"-- doctors still working\r\nactive = 'Y'\r\nand name <> 'ทดสอบ'\r\n"
                                    "and doctor_code in (select doctor from lab_head where order_date >= "
                                    "'2012-03-12')"_qs));
    dialog.show();
    save(&dialog, u"editor-sql.png"_qs);
}

QTEST_MAIN(TestMappingScreens)
#include "tst_mappingscreens.moc"
