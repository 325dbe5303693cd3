#include "connectorfixture.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace kgw;

// The bridge's calls against the real libraries: skips and their reasons, errors, libraries kept loaded, and the
// database sessions that the libraries keep between calls.
class TestBridge : public QObject {
    Q_OBJECT

    static bool connectorLoaded(const QString &name)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        return maps.readAll().contains((QLatin1Char('/') + name + QStringLiteral(".so")).toUtf8());
    }

    static QStringList firstColumn(kgwtest::TestDb &db, const QString &sql)
    {
        QStringList rows;
        for (const QVariantList &row : db.query(sql))
            rows << row.value(0).toString();
        return rows;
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
        QVERIFY(connectorLoaded(QStringLiteral("LISEncryptionUtilsLIB")));
    }

    void exportErrorReachesCallerAndLibraryStaysLoaded()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        try {
            KovraGetDataSet(QStringLiteral("select * from no_such_table"));
            QFAIL("a failing select must raise");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Table 'bridge_kovra.no_such_table' doesn't exist"));
        }
        QVERIFY(connectorLoaded(QStringLiteral("kovracon")));
        // The failed statement left the kept session fit for the next call.
        QVERIFY(!KovraGetDataSet(QStringLiteral("select 1 as one")).isEmpty());
    }

    void sessionKeptUntilItsSettingsChangeOrItIsLost()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        const auto sessionId = [] {
            ClientDataSet data;
            data.SetData(KovraGetDataSetOrRaise(QStringLiteral("select connection_id() as id, database() as db")));
            return data.FieldByName(QStringLiteral("id")).AsString() + QLatin1Char('@') +
                   data.FieldByName(QStringLiteral("db")).AsString();
        };
        const QString first = sessionId();
        QCOMPARE(sessionId(), first);

        // The configuration dialog's OK rewrites gwconfig.xml: the next call connects with the new settings.
        kgwtest::TestDb(QString()).recreateDatabase(QStringLiteral("bridge_kovra2"));
        fixture.folder.writeConfig(QStringLiteral("bridge_kovra2"), QStringLiteral("bridge_gw"));
        const QString second = sessionId();
        QVERIFY2(second.endsWith(QStringLiteral("@bridge_kovra2")), qPrintable(second));
        QCOMPARE(sessionId(), second);

        // The server ends the kept session: a read opens a new one and runs again, a write (after a pause, as
        // between passes) finds the session gone before it starts.
        kgwtest::TestDb(QString()).exec(QStringLiteral("KILL ") + second.section(QLatin1Char('@'), 0, 0));
        const QString third = sessionId();
        QVERIFY(third != second);
        kgwtest::TestDb(QString()).exec(QStringLiteral("KILL ") + third.section(QLatin1Char('@'), 0, 0));
        QTest::qWait(1100);
        QVERIFY(KovraGetSerialNumber(QStringLiteral("bridge_serial")) > 0);
    }

    void serverGoneAndBack()
    {
        kgwtest::PrivateServer server;
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        kgwtest::TestDb(QString(), server.port()).recreateDatabase(QStringLiteral("bridge_kovra"));
        fixture.folder.writeConfig(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"), server.port());
        QVERIFY(!KovraGetDataSet(QStringLiteral("select 1 as one")).isEmpty());
        QCOMPARE(GetLabOrderNumber(QStringLiteral("7"), 1, QString()), QStringLiteral("7"));

        // A kept session does not hide a server that went away: each kind of call is skipped as before, for the
        // same reason and with the same message as a failed connection test.
        server.stop();
        QVERIFY(KovraGetDataSet(QStringLiteral("select 1 as one")).isEmpty());
        QTest::qWait(1100); // the lab order library's session is no longer recent: it is asked again
        QCOMPARE(GetLabOrderNumber(QStringLiteral("7"), 1, QString()), QString());
        try {
            KovraGetDataSetOrRaise(QStringLiteral("select 1 as one"));
            QFAIL("a call to a server that is gone must be skipped");
        } catch (const ConnectorSkipped &e) {
            QCOMPARE(e.reason(), SkipReason::ConnectionTestFailed);
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         QStringLiteral("the connection test of the Kovra database failed (gwconfig.xml in ")),
                     e.what());
        }
        QCOMPARE(skipOf([] { KovraGetSerialNumber(QStringLiteral("lab_log_number")); }),
                 SkipReason::ConnectionTestFailed);

        server.resume();
        QVERIFY(!KovraGetDataSet(QStringLiteral("select 1 as one")).isEmpty());
        QCOMPARE(GetLabOrderNumber(QStringLiteral("7"), 1, QString()), QStringLiteral("7"));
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

    void rowsInPackets()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        QStringList values;
        for (int id = 1; id <= 2500; ++id)
            values << QStringLiteral("(%1)").arg(id);
        fixture.kovraDb->exec(QStringLiteral("CREATE TABLE item (id INT PRIMARY KEY)"));
        fixture.kovraDb->exec(QStringLiteral("INSERT INTO item VALUES ") + values.join(QLatin1Char(',')));

        QList<int> sizes;
        QList<qint64> totals;
        int last = 0;
        bool inOrder = true;
        KovraGetDataSetInPackets(QStringLiteral("select * from item order by id"), 1000,
                                 [&](const QByteArray &packet, qint64 total) {
                                     ClientDataSet rows;
                                     rows.SetData(packet);
                                     sizes << rows.RecordCount();
                                     totals << total;
                                     for (rows.First(); !rows.Eof(); rows.Next())
                                         inOrder = inOrder && rows.Fields(0).AsInteger() == ++last;
                                     return true;
                                 });
        QCOMPARE(sizes, QList<int>({1000, 1000, 500}));
        QCOMPARE(totals, QList<qint64>({2500, 2500, 2500}));
        QVERIFY(inOrder && last == 2500);

        // A result without rows makes one packet that carries the fields.
        sizes.clear();
        totals.clear();
        QList<int> fieldCounts;
        KovraGetDataSetInPackets(QStringLiteral("select * from item where id < 0"), 1000,
                                 [&](const QByteArray &packet, qint64 total) {
                                     ClientDataSet rows;
                                     rows.SetData(packet);
                                     fieldCounts << rows.FieldCount();
                                     totals << total;
                                     sizes << rows.RecordCount();
                                     return true;
                                 });
        QCOMPARE(sizes, QList<int>({0}));
        QCOMPARE(fieldCounts, QList<int>({1}));
        QCOMPARE(totals, QList<qint64>({0}));

        // What the receiver throws ends the reading and reaches the caller; the library is fit for the next call.
        int packets = 0;
        try {
            KovraGetDataSetInPackets(QStringLiteral("select * from item"), 1000, [&](const QByteArray &, qint64) {
                if (++packets == 2)
                    throw std::runtime_error("receiver gave up");
                return true;
            });
            QFAIL("the receiver's error must reach the caller");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("receiver gave up"));
        }
        QCOMPARE(packets, 2);
        QVERIFY(!KovraGetDataSet(QStringLiteral("select count(*) from item")).isEmpty());

        // A receiver that has had enough ends the reading quietly, and the library is fit for the next call.
        packets = 0;
        KovraGetDataSetInPackets(QStringLiteral("select * from item"), 1000,
                                 [&](const QByteArray &, qint64) { return ++packets < 2; });
        QCOMPARE(packets, 2);
        QVERIFY(!KovraGetDataSet(QStringLiteral("select count(*) from item")).isEmpty());
    }

    // Packets go out while the rows arrive: values longer than a first fetch buffer and FLOATs (read over the binary
    // protocol) arrive whole, a text that cannot be counted first is still read, and a receiver cannot use the session
    // that is busy handing rows over.
    void rowsStreamedInPackets()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        fixture.kovraDb->exec(QStringLiteral("CREATE TABLE reading (id INT PRIMARY KEY, value FLOAT, note LONGTEXT)"));
        fixture.kovraDb->exec(
            QStringLiteral("INSERT INTO reading VALUES (1, 0.1, REPEAT('a', 10000)), (2, NULL, NULL), "
                           "(3, 1.25, 'b'), (4, 3.4028e38, REPEAT('c', 70000)), (5, -2.5, '')"));
        const QList<int> lengths{10000, -1, 1, 70000, 0};
        for (const QString &sql : {QStringLiteral("select * from reading order by id"),
                                   QStringLiteral("select * from reading order by id -- not countable")}) {
            QList<int> seen;
            QList<qint64> totals;
            double firstValue = 0;
            QString fourthNote;
            KovraGetDataSetInPackets(sql, 2, [&](const QByteArray &packet, qint64 total) {
                ClientDataSet rows;
                rows.SetData(packet);
                totals << total;
                for (rows.First(); !rows.Eof(); rows.Next()) {
                    const Field note = rows.FieldByName(QStringLiteral("note"));
                    seen << (note.IsNull() ? -1 : int(note.AsString().size()));
                    if (rows.Fields(0).AsInteger() == 1)
                        firstValue = rows.FieldByName(QStringLiteral("value")).AsFloat();
                    if (rows.Fields(0).AsInteger() == 4)
                        fourthNote = note.AsString();
                }
                return true;
            });
            QCOMPARE(seen, lengths);
            QCOMPARE(totals, QList<qint64>({5, 5, 5}));
            QCOMPARE(firstValue, double(0.1f));
            QCOMPARE(fourthNote, QString(70000, QLatin1Char('c')));
        }

        QString nested;
        int packets = 0;
        KovraGetDataSetInPackets(QStringLiteral("select id from reading"), 2, [&](const QByteArray &, qint64) {
            ++packets;
            try {
                KovraGetDataSetOrRaise(QStringLiteral("select 1"));
            } catch (const std::exception &e) {
                nested = QString::fromUtf8(e.what());
            }
            return true;
        });
        QCOMPARE(packets, 3);
        QVERIFY2(nested.contains(QStringLiteral("still handing over the rows of a read")), qPrintable(nested));
        QVERIFY(!KovraGetDataSetOrRaise(QStringLiteral("select 1")).isEmpty());
    }

    static void fillBigTable(kgwtest::TestDb &db, const QString &engine)
    {
        db.exec(QStringLiteral("CREATE TABLE big (id INT PRIMARY KEY, filler VARCHAR(500)) ENGINE=") + engine);
        db.exec(QStringLiteral("INSERT INTO big SELECT seq, REPEAT('x', 500) FROM seq_1_to_40000"));
    }

    // While a table is read in packets and each packet is written elsewhere, the table is not locked: a table without
    // row versions would otherwise stop every writer until the copy is done. The read shows the table as it was when
    // the read began.
    void streamedReadLeavesItsTableFree_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("rows without versions: through a cursor") << QStringLiteral("MyISAM");
        QTest::newRow("rows with versions: streamed") << QStringLiteral("InnoDB");
    }

    void streamedReadLeavesItsTableFree()
    {
        QFETCH(QString, engine);
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        fillBigTable(*fixture.kovraDb, engine);
        int packets = 0;
        QString updateError;
        QString lastFiller;
        KovraGetDataSetInPackets(
            QStringLiteral("select * from big order by id"), 1000, [&](const QByteArray &packet, qint64) {
                if (++packets == 1) {
                    try {
                        fixture.kovraDb->exec(QStringLiteral("SET SESSION lock_wait_timeout = 2"));
                        fixture.kovraDb->exec(QStringLiteral("UPDATE big SET filler = 'changed' WHERE id = 40000"));
                    } catch (const std::exception &e) {
                        updateError = QString::fromUtf8(e.what());
                    }
                }
                ClientDataSet rows;
                rows.SetData(packet);
                rows.Last();
                lastFiller = rows.Fields(1).AsString();
                return true;
            });
        QVERIFY2(updateError.isEmpty(), qPrintable(updateError));
        QCOMPARE(packets, 40);
        QCOMPARE(lastFiller, QString(500, QLatin1Char('x')));
    }

    // A server that goes away in the middle of a streamed read ends it as an unreachable database; what was handed
    // over is never handed over again, and the next call gets a new session.
    void streamedReadCutShort()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        fillBigTable(*fixture.kovraDb, QStringLiteral("InnoDB"));
        QList<int> ids;
        const auto skip = skipOf([&] {
            KovraGetDataSetInPackets(
                QStringLiteral("select * from big order by id"), 1000, [&](const QByteArray &packet, qint64) {
                    if (ids.isEmpty()) {
                        for (const QVariantList &row : fixture.kovraDb->query(
                                 QStringLiteral("SELECT id FROM information_schema.processlist WHERE "
                                                "db = DATABASE() AND id <> CONNECTION_ID()")))
                            fixture.kovraDb->exec(QStringLiteral("KILL ") + row.value(0).toString());
                    }
                    ClientDataSet rows;
                    rows.SetData(packet);
                    for (rows.First(); !rows.Eof(); rows.Next())
                        ids << rows.Fields(0).AsInteger();
                    return true;
                });
        });
        QCOMPARE(skip, std::optional<SkipReason>(SkipReason::DatabaseUnreachable));
        QVERIFY(ids.size() >= 1000 && ids.size() < 40000);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids[i], i + 1);
        ClientDataSet count;
        count.SetData(KovraGetDataSetOrRaise(QStringLiteral("select count(*) from big")));
        QCOMPARE(count.Fields(0).AsInteger(), 40000);
    }

    void gatewayWritesHeldTogether()
    {
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        fixture.gatewayDb->exec(QStringLiteral("CREATE TABLE item (id INT PRIMARY KEY, name VARCHAR(10))"));
        const QString sql = QStringLiteral("select * from item");
        const auto insert = [&](int id) {
            ClientDataSet rows;
            rows.SetData(GatewayGetDataSetOrRaise(sql + QStringLiteral(" where id < 0")));
            rows.Append();
            rows.FieldByName(QStringLiteral("id")).SetAsInteger(id);
            rows.Post();
            return GatewayUpdateDelta(rows.Delta(), sql);
        };
        const auto ids = [&] { return firstColumn(*fixture.gatewayDb, QStringLiteral("SELECT id FROM item")); };

        QVERIFY(GatewayBeginTransaction());
        insert(1);
        insert(2);
        QCOMPARE(ids(), QStringList()); // another session sees nothing yet
        GatewayEndTransaction(false);
        QCOMPARE(ids(), QStringList());

        // A packet that fails takes back its own rows only; the ones before it are written with the rest.
        QVERIFY(GatewayBeginTransaction());
        insert(1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, insert(1));
        insert(3);
        GatewayEndTransaction(true);
        QCOMPARE(ids(), QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    }

    void callsOnTwoThreadsAtOnce()
    {
        // Each thread has sessions of its own; the first calls load the libraries while the other thread calls too.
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
        // A library that is not there is looked for again by the next call; once loaded, it stays.
        ConnectorFixture fixture(QStringLiteral("bridge_kovra"), QStringLiteral("bridge_gw"));
        QFile::remove(fixture.folder.filePath(QStringLiteral("extcon.so")));
        QVERIFY(GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
        fixture.folder.installConnectors(QStringLiteral("extcon"));
        QVERIFY(!GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
        QFile::remove(fixture.folder.filePath(QStringLiteral("extcon.so")));
        QVERIFY(!GatewayGetDataSet(QStringLiteral("select 1")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
