#include "connectorfixture.h"

#include "connectors/bridge.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace kgw;

// The bridge's call cycle against the real libraries: skips and their reasons, errors, and the unload after each
// call.
class TestBridge : public QObject {
    Q_OBJECT

    static bool connectorLoaded(const QString &name)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        return maps.readAll().contains((QLatin1Char('/') + name + QStringLiteral(".so")).toUtf8());
    }

    template <typename Call> static std::optional<SkipReason> skipOf(Call &&call)
    {
        try {
            call();
        } catch (const ConnectorSkipped &e) {
            return e.reason();
        }
        return std::nullopt;
    }

private slots:
    void labOrderMappingAnswersItsInput()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        QCOMPARE(GetLabOrderNumber(QStringLiteral(" 0001234 "), 7, QStringLiteral("11111")), QStringLiteral("1234"));
        QCOMPARE(GetLabOrderType(QStringLiteral("ORDER-ENTRY"), 7, QStringLiteral("11111")),
                 QStringLiteral("ORDER-ENTRY"));
        try {
            GetLabOrderNumber(QStringLiteral("12a"), 7, QString());
            QFAIL("an order number that is not an integer must raise");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'12a' is not a valid lab order number"));
        }
        QVERIFY(!connectorLoaded(QStringLiteral("LISEncryptionUtilsLIB")));
    }

    void exportErrorReachesCallerAndLibraryIsUnloaded()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        QVERIFY(!connectorLoaded(QStringLiteral("kovracon")));
        try {
            KovraGetDataSet(QStringLiteral("select * from no_such_table"));
            QFAIL("a failing select must raise");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Table 'bridge_kovra.no_such_table' doesn't exist"));
        }
        QVERIFY(!connectorLoaded(QStringLiteral("kovracon")));
        QVERIFY(!KovraGetDataSet(QStringLiteral("select 1 as one")).isEmpty());
        QVERIFY(!connectorLoaded(QStringLiteral("kovracon")));
    }

    void skippedCallsAndTheirReasons_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("reason");
        QTest::newRow("library missing") << "missing" << int(SkipReason::LibraryNotLoaded);
        QTest::newRow("export missing") << "wrong library" << int(SkipReason::ExportMissing);
        QTest::newRow("connection test failed") << "bad password" << int(SkipReason::ConnectionTestFailed);
    }

    void skippedCallsAndTheirReasons()
    {
        QFETCH(QString, setup);
        QFETCH(int, reason);
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        // Make sure no copy on the library path stands in for a missing one.
        qputenv("LD_LIBRARY_PATH", "");
        if (setup == QLatin1String("missing")) {
            QFile::remove(fixture.folder.filePath(QStringLiteral("kovracon.so")));
            QFile::remove(fixture.folder.filePath(QStringLiteral("extcon.so")));
            QFile::remove(fixture.folder.filePath(QStringLiteral("LISEncryptionUtilsLIB.so")));
        } else if (setup == QLatin1String("wrong library")) {
            for (const char *name : {"kovracon.so", "extcon.so"}) {
                QFile::remove(fixture.folder.filePath(QString::fromLatin1(name)));
                QVERIFY(QFile::link(fixture.folder.filePath(QStringLiteral("LISEncryptionUtilsLIB.so")),
                                    fixture.folder.filePath(QString::fromLatin1(name))));
            }
        } else {
            fixture.folder.writeConfig(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"), 0,
                                       QStringLiteral("wrong"));
        }

        // The passes' view: an empty result, silently.
        QVERIFY(KovraGetDataSet(QStringLiteral("select 1")).isEmpty());
        QVERIFY(GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
        if (setup != QLatin1String("wrong library")) // that library does have the mapping exports
            QCOMPARE(GetLabOrderNumber(QStringLiteral("5"), 1, QString()), QString());

        // Where a skip must not pass for a result, it raises with its reason.
        QCOMPARE(skipOf([] { GatewayGetDataSetOrRaise(QStringLiteral("select 1")); }), SkipReason(reason));
        QCOMPARE(skipOf([] { KovraUpdateDelta(QByteArray("x"), QStringLiteral("select * from t")); }),
                 SkipReason(reason));
        try {
            KovraGetSerialNumber(QStringLiteral("lab_receive_number"));
            QFAIL("a skipped serial must raise");
        } catch (const ConnectorSkipped &e) {
            QCOMPARE(e.reason(), SkipReason(reason));
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("'lab_receive_number'")), e.what());
        }
    }

    void callsOnTwoThreadsAtOnce()
    {
        // Each call unloads its library; the other thread's call must keep running on its own reference.
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        std::atomic<int> answered{0};
        const auto work = [&answered] {
            for (int i = 0; i < 40; ++i) {
                if (!KovraGetDataSet(QStringLiteral("select %1 as n").arg(i)).isEmpty() &&
                    GetLabOrderNumber(QString::number(i), i, QString()) == QString::number(i))
                    ++answered;
            }
        };
        std::thread other(work);
        work();
        other.join();
        QCOMPARE(answered.load(), 80);
    }

    void skipThenCallAgain()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        QVERIFY(!GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
        QFile::remove(fixture.folder.filePath(QStringLiteral("extcon.so")));
        QVERIFY(GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
        fixture.folder.installConnectors(QStringLiteral("extcon"));
        QVERIFY(!GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
