// The demo as a newcomer sees it: the demo's databases and mappings, its simulator entering orders and reporting
// results, and the main window's scheduler running real passes until results come back into Kovra.
#include "mapping/mappingjson.h"
#include "programfolder.h"
#include "testdb.h"
#include "ui/mainapplicationform.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

using kgw::ui::TFormMainApplication;

namespace {

// These names fill the schema's placeholders, the program folder's config and the simulator's
// environment, so all three address the same two databases.
const QString KovraDb = u"uimain_demo_kovra"_qs;
const QString GatewayDb = u"uimain_demo_gw"_qs;

// Paths are taken relative to KGW_SOURCE_DIR.
QString sourceFile(const QString &relative)
{
    return QDir(qEnvironmentVariable("KGW_SOURCE_DIR")).filePath(relative);
}

// Reads the demo schema, fills in the database names, drops comment lines and runs each statement
// in turn through one connection.
void loadDemoSchema()
{
    QFile file(sourceFile(u"scripts/demo-data/schema.sql"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString sql = QString::fromUtf8(file.readAll());
    sql.replace(u"@KOVRA_DB@"_qs, KovraDb).replace(u"@GATEWAY_DB@"_qs, GatewayDb);
    // MultilineOption makes ^ match at each line start, so every line beginning with "--" is
    // removed, newline included, before the split.
    sql.remove(QRegularExpression(u"^--[^\n]*\n"_qs, QRegularExpression::MultilineOption));
    kgwtest::TestDb db;
    db.exec(u"SET NAMES utf8mb4"_qs);
    // A statement ends at a semicolon followed by optional whitespace and a newline, so a
    // semicolon inside a line does not split. Pieces that are only whitespace are skipped.
    for (const QString &statement : sql.split(QRegularExpression(u";\\s*\\n"_qs), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty())
            db.exec(statement);
    }
}

// Opens a connection to the named database and returns the first value of the query's result as an
// int.
int count(const QString &database, const QString &sql)
{
    kgwtest::TestDb db(database);
    return db.scalar(sql).toInt();
}

} // namespace

class TestMainDemo : public QObject {
    Q_OBJECT
private slots:
    void ordersGoOutAndResultsComeBack();
};

void TestMainDemo::ordersGoOutAndResultsComeBack()
{
    const QString socket = QDir(qEnvironmentVariable("KGW_TEST_DB_DIR")).filePath(u"mysql.sock"_qs);
    // The simulator is given the harness server's socket, so without it the test is skipped.
    if (!QFile::exists(socket))
        QSKIP("the simulator talks to the harness server through its socket");
    loadDemoSchema();
    kgwtest::ProgramFolder folder;
    folder.writeConfig(KovraDb, GatewayDb);
    folder.installConnectors();
    QFile mapping(sourceFile(u"scripts/demo-data/mapping.json"_qs));
    QVERIFY(mapping.open(QIODevice::ReadOnly));
    kgw::ImportMappingFile(mapping.readAll());

    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tells the simulator which socket and databases to use, with an interval of "1".
    environment.insert(u"KGW_DEMO_SOCKET"_qs, socket);
    environment.insert(u"KGW_DEMO_KOVRA"_qs, KovraDb);
    environment.insert(u"KGW_DEMO_GATEWAY"_qs, GatewayDb);
    environment.insert(u"KGW_DEMO_INTERVAL"_qs, u"1"_qs);
    simulator.setProcessEnvironment(environment);
    simulator.start(sourceFile(u"scripts/demo-simulator"_qs), {});
    QVERIFY(simulator.waitForStarted());

    TFormMainApplication window;
    window.show();
    // Passes are scheduled every second, and Start is pressed only once both connections are
    // ready.
    window.findChild<QSpinBox *>(u"spSec"_qs)->setValue(1);
    window.TestConnections();
    QTRY_VERIFY_WITH_TIMEOUT(window.ConnectionReady(), 20000);
    window.btnStartProcessClick();

    // Orders reach the gateway, the laboratory reports them, the results and accept numbers come back.
    // An accepted order can bring results back before its report event arrives, so wait for a reported order too.
    const auto resultsBack = [] {
        return count(KovraDb, u"SELECT COUNT(*) FROM lab_order WHERE lab_order_result IS NOT NULL"_qs) > 0 &&
               count(KovraDb, u"SELECT COUNT(*) FROM lab_head WHERE confirm_report = 'Y'"_qs) > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(resultsBack(), 60000);
    // Stops the scheduler and waits for the running pass to end before the simulator is killed.
    window.btnStopProcessClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window.passRunning(), 20000);
    simulator.kill();
    simulator.waitForFinished();

    // Rows on both sides show that orders went through the gateway and came back.
    QVERIFY(count(GatewayDb, u"SELECT COUNT(*) FROM lab_head"_qs) > 0);
    QVERIFY(count(GatewayDb, u"SELECT COUNT(*) FROM doctor"_qs) > 0);
    QVERIFY(count(GatewayDb, u"SELECT COUNT(*) FROM login_lab_lis_track WHERE lab_lis_accept_number > 5000"_qs) > 0);
    QVERIFY(count(KovraDb, u"SELECT COUNT(*) FROM lab_lis_track WHERE gateway_flag = '1'"_qs) > 0);
    QVERIFY(count(KovraDb, u"SELECT COUNT(*) FROM lab_entry_log"_qs) > 0);

    const QString process = window.findChild<QPlainTextEdit *>(u"memoProcessLog"_qs)->toPlainText();
    const QString errors = window.findChild<QPlainTextEdit *>(u"MemoError"_qs)->toPlainText();
    // The process log must show a transfer of lab_head, and the error pane must contain no
    // "Error". On failure the first 2000 characters are printed.
    QVERIFY2(process.contains(u"] Transfer lab_head ("_qs), qPrintable(process.left(2000)));
    QVERIFY2(!errors.contains(u"Error"_qs), qPrintable(errors.left(2000)));
}

QTEST_MAIN(TestMainDemo)
#include "tst_main_demo.moc"
