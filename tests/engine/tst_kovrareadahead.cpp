// Kovra packets read on a thread of their own, ahead of the pass: in order, whole, with what ended the read raised
// only after the packets before it, and a read cut short that ends at once.

#include "engine/passes/kovrareadahead.h"
#include "labfixture.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace kgwtest;

namespace {

constexpr int items = 4500; // five packets, the last one half full

} // namespace

class TestKovraReadAhead : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<LabFixture>(QStringLiteral("read_ahead"));
        m_fx->kovra().exec(QStringLiteral("DELETE FROM lab_items"));
        QStringList values;
        for (int code = 1; code <= items; ++code)
            values << QStringLiteral("(%1, 'item %1', 'u', NULL, 1)").arg(code);
        m_fx->kovra().exec(QStringLiteral("INSERT INTO lab_items VALUES ") + values.join(QLatin1Char(',')));
    }

    void packetsComeInOrderAndWhole()
    {
        int prepared = 0;
        kgw::KovraReadAhead reader(QStringLiteral("select * from lab_items order by lab_items_code"), 1000,
                                   [&prepared](kgw::ClientDataSet &rows, qint64) {
                                       ++prepared;
                                       rows.First();
                                       return rows.FieldByName(QStringLiteral("lab_items_code")).AsString();
                                   });
        int expectedCode = 1;
        int packets = 0;
        while (const std::unique_ptr<kgw::KovraReadAhead::Packet> packet = reader.next()) {
            ++packets;
            QCOMPARE(packet->total, qint64(items));
            QCOMPARE(packet->prepared, QString::number(expectedCode));
            for (packet->rows.First(); !packet->rows.Eof(); packet->rows.Next())
                QCOMPARE(packet->rows.FieldByName(QStringLiteral("lab_items_code")).AsInteger(), expectedCode++);
        }
        QCOMPARE(packets, 5);
        QCOMPARE(prepared, 5);
        QCOMPARE(expectedCode, items + 1);
        QVERIFY(!reader.next()); // and stays at the end
    }

    // What ends a read early, on the reading thread, reaches the pass after the packets read before it.
    void anErrorComesAfterThePacketsBeforeIt_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("packetsBefore");
        QTest::addColumn<QString>("error");
        QTest::newRow("a select the server refuses") << "select * from no_such_table" << 0 << "no_such_table";
        QTest::newRow("a packet that cannot be prepared")
            << "select * from lab_items order by lab_items_code" << 2 << "cannot prepare the third packet";
    }

    void anErrorComesAfterThePacketsBeforeIt()
    {
        QFETCH(QString, sql);
        QFETCH(int, packetsBefore);
        QFETCH(QString, error);
        int prepared = 0;
        kgw::KovraReadAhead reader(sql, 1000, [&prepared](kgw::ClientDataSet &, qint64) {
            if (++prepared == 3)
                throw std::runtime_error("cannot prepare the third packet");
            return QString();
        });
        for (int i = 0; i < packetsBefore; ++i)
            QVERIFY(reader.next());
        try {
            reader.next();
            QFAIL("the read's error was not raised");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
        }
        QVERIFY(!reader.next()); // raised once; the read is over
    }

    // The pass takes one packet and wants no more (a stop request, a failed record): the reader ends without waiting
    // for the rest of the table, and its Kovra session goes with its thread.
    void aReadCutShortEndsAtOnce()
    {
        const auto sessions = [this] {
            return m_fx->kovra()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB='%1'")
                            .arg(m_fx->kovraName))
                .toInt();
        };
        const int before = sessions();
        {
            kgw::KovraReadAhead reader(QStringLiteral("select * from lab_items"), 1000,
                                       [](kgw::ClientDataSet &, qint64) { return QString(); });
            QVERIFY(reader.next());
            QTest::qWait(200); // the reading thread fills what waits and blocks
        }
        QTRY_COMPARE(sessions(), before);
    }

private:
    std::unique_ptr<LabFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestKovraReadAhead)
#include "tst_kovrareadahead.moc"
