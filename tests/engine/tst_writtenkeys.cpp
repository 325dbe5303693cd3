// The filter of the keys a whole-table copy wrote: it never forgets a key, and takes few others for written ones.

#include "engine/passes/writtenkeys.h"

#include <QtTest>

#include <limits>

class TestWrittenKeys : public QObject {
    Q_OBJECT

private slots:
    // Filled to the size it was made for, and twice past it (a table larger than its count said).
    void holdsEveryKeyAddedAndFewOthers_data()
    {
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("added");
        QTest::addColumn<double>("mostWrong");
        QTest::newRow("as many as expected") << 100000 << 100000 << 0.001;
        QTest::newRow("twice as many") << 50000 << 100000 << 0.05;
    }

    void holdsEveryKeyAddedAndFewOthers()
    {
        QFETCH(int, expected);
        QFETCH(int, added);
        QFETCH(double, mostWrong);
        kgw::WrittenKeys written(expected);
        const auto keyOf = [](int i) { return QStringLiteral("item %1").arg(i); };
        for (int i = 0; i < added; ++i)
            written.add(keyOf(i));
        for (int i = 0; i < added; ++i)
            QVERIFY(written.mayHold(keyOf(i)));
        int wrong = 0;
        for (int i = added; i < 2 * added; ++i)
            wrong += written.mayHold(keyOf(i));
        QVERIFY2(wrong <= mostWrong * added, qPrintable(QStringLiteral("%1 wrong answers").arg(wrong)));
    }

    void sizeIsBoundedWhateverTheCount()
    {
        kgw::WrittenKeys huge(std::numeric_limits<qint64>::max());
        QVERIFY(!huge.mayHold(QStringLiteral("never added")));
        huge.add(QStringLiteral("one"));
        QVERIFY(huge.mayHold(QStringLiteral("one")));
    }
};

QTEST_GUILESS_MAIN(TestWrittenKeys)
#include "tst_writtenkeys.moc"
