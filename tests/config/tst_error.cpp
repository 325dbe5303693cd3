// The one error type: its message reaches code that knows only std::exception as the same text in UTF-8, a message
// that arrives as bytes keeps them, and a kind caught as a std::runtime_error still carries its places.

#include "config/error.h"

#include <QtTest>

using kgw::Error;

class TestError : public QObject {
    Q_OBJECT

private slots:
    void whatIsTheMessageInUtf8()
    {
        const QString thai = QStringLiteral("ค่า 'ครีเอตินิน' ไม่พอดีกับช่อง");
        const Error error(thai);
        QCOMPARE(error.message(), thai);
        QCOMPARE(QByteArray(error.what()), thai.toUtf8());
        QCOMPARE(kgw::messageOf(error), thai);
    }

    void bytesFromElsewhereAreKeptAsTheyCame()
    {
        // A client library's message is passed on as it came, even where it is not valid UTF-8.
        const std::string bytes("Unknown column '\xE0\xB8' in 'field list'");
        const kgw::Outage lost(QStringLiteral("gateway"), bytes);
        QCOMPARE(std::string(lost.what()), bytes);
        QCOMPARE(kgw::messageOf(lost), QString::fromUtf8(bytes));
    }

    void aKindIsCaughtAsAStandardErrorWithItsPlaces()
    {
        try {
            throw kgw::RecordError(QStringLiteral("does not fit"), QStringLiteral("lab_order"),
                                   QStringLiteral("lab_order_result"), QStringLiteral("row 3"));
        } catch (const std::runtime_error &e) {
            const auto *record = dynamic_cast<const kgw::RecordError *>(&e);
            QVERIFY(record);
            QCOMPARE(record->table(), QStringLiteral("lab_order"));
            QCOMPARE(record->column(), QStringLiteral("lab_order_result"));
            QCOMPARE(record->row(), QStringLiteral("row 3"));
            QCOMPARE(kgw::messageOf(e), QStringLiteral("does not fit"));
        }
    }

    void anyOtherExceptionIsReadAsUtf8()
    {
        const std::runtime_error foreign("ข้อผิดพลาด");
        QCOMPARE(kgw::messageOf(foreign), QStringLiteral("ข้อผิดพลาด"));
    }
};

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
