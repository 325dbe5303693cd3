/*
 * Checks that KovraGetSerialNumber hands out consecutive values for each serial name, starting at
 * 1, and carries on from a value written straight into the serial table. A second test starts this
 * same executable twice as child processes with "--draw 500". main sees that argument, skips the
 * tests and prints 500 values of lab_receive_number, one per line. The parent gathers both outputs
 * to show that no value was handed out twice.
 */
#include "connectorfixture.h"

#include "connectors/bridge.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <cstdio>

using namespace kgw;

// Serials through kovracon: a fresh value per call, also with several processes drawing at once.
class TestSerials : public QObject {
    Q_OBJECT
private slots:
    void drawsFreshValuesAndCreatesTheTable()
    {
        ConnectorFixture fixture(QStringLiteral("serial_kovra"), QStringLiteral("serial_gw"));
        // Each name keeps its own counter, so lab_receive_number below starts at 1 even though
        // lab_log_number is already at 2.
        QCOMPARE(KovraGetSerialNumber(QStringLiteral("lab_log_number")), 1);
        QCOMPARE(KovraGetSerialNumber(QStringLiteral("lab_log_number")), 2);
        QCOMPARE(KovraGetSerialNumber(QStringLiteral("lab_receive_number")), 1);
        // The next value is the stored one plus one: after setting 41 directly, the call returns
        // 42.
        fixture.kovraDb->exec(QStringLiteral("UPDATE serial SET serial_no=41 WHERE name='lab_log_number'"));
        QCOMPARE(KovraGetSerialNumber(QStringLiteral("lab_log_number")), 42);
        // One row per name drawn, so the two names used so far left exactly two rows.
        QCOMPARE(fixture.kovraDb->scalar(QStringLiteral("SELECT COUNT(*) FROM serial")).toInt(), 2);
    }

    void twoProcessesNeverShareAValue()
    {
        ConnectorFixture fixture(QStringLiteral("serial_kovra"), QStringLiteral("serial_gw"));
        QList<QProcess *> drawers;
        for (int i = 0; i < 2; ++i) {
            // Parented to the test object, so the processes are freed with it.
            auto *process = new QProcess(this);
            // The child takes the --draw branch of main and prints 500 serials.
            process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--draw"), QStringLiteral("500")});
            drawers << process;
        }
        QSet<qint64> values;
        for (QProcess *process : drawers) {
            // 300000 ms is five minutes per process.
            QVERIFY(process->waitForFinished(300000));
            QCOMPARE(process->exitCode(), 0);
            const QList<QByteArray> lines = process->readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (!line.isEmpty())
                    values.insert(line.toLongLong());
            }
        }
        // Two processes of 500 draws give 1000 distinct values only if none was shared. Since the
        // counter starts at 1 in a fresh fixture, a largest value of 1000 also means the values
        // are exactly 1 to 1000, with none skipped.
        QCOMPARE(values.size(), 1000);
        QCOMPARE(*std::max_element(values.cbegin(), values.cend()), 1000);
    }
};

// "--draw N" makes this executable one of the drawing processes of the test above.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Any other argument list runs the tests below.
    if (argc == 3 && qstrcmp(argv[1], "--draw") == 0) {
        // atoi turns a non-number into 0, so such a count draws nothing and still exits with 0.
        for (int i = 0, n = atoi(argv[2]); i < n; ++i)
            std::printf("%lld\n", static_cast<long long>(KovraGetSerialNumber(QStringLiteral("lab_receive_number"))));
        return 0;
    }
    // Normal test run when not started as a drawer.
    TestSerials test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serials.moc"
