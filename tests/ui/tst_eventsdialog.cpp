// The Events window over a program folder whose databases are out of reach: it lists what the event state knows,
// says which tracking tables it could not read, and its Retry and Park buttons change the state the passes read.

#include "engine/delivery/eventstate.h"
#include "programfolder.h"
#include "ui/eventsdialog.h"
#include "ui/mainapplicationform.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace kgwtest;

class TestEventsDialog : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test: a fresh folder whose config points both databases at port 1, so
    // neither can be reached, and two recorded failures that the test expects to list as failing
    // and as parked.
    void init()
    {
        m_folder = std::make_unique<ProgramFolder>();
        m_folder->installConnectors();
        m_folder->writeConfig(QStringLiteral("none_k"), QStringLiteral("none_g"), 1);
        kgw::EventStateStore state;
        state.recordFailure(kgw::Direction::Kovra, 7, QStringLiteral("1234"), QStringLiteral("refused"), 5);
        state.recordFailure(kgw::Direction::Gateway, 61, QStringLiteral("ABC"), QStringLiteral("not a number"), 1);
    }
    // Removes the folder before the next init makes a new one.
    void cleanup() { m_folder.reset(); }

    void listsRetriesAndParks()
    {
        kgw::ui::TEventsDialog dialog;
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tblEvents"));
        // The table fills after the dialog is built, so the row count is polled for up to thirty
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 30000);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("7"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("failing"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("refused"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("parked"));
        const auto *problems = dialog.findChild<QLabel *>(QStringLiteral("lbProblems"));
        QVERIFY(problems->text().contains(QStringLiteral("Kovra tracking rows could not be read")));

        auto *retry = dialog.findChild<QPushButton *>(QStringLiteral("btnRetry"));
        auto *park = dialog.findChild<QPushButton *>(QStringLiteral("btnPark"));
        QVERIFY(!retry->isEnabled()); // nothing selected yet

        table->selectRow(1);
        QTest::mouseClick(retry, Qt::LeftButton);
        // Retry clears the stored failure at once, seen through a fresh EventStateStore; the table
        // only catches up later, hence the polled check after it.
        QVERIFY(!kgw::EventStateStore().failure(kgw::Direction::Gateway, 61));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 30000);

        table->selectRow(0);
        QTest::mouseClick(park, Qt::LeftButton);
        const auto parked = kgw::EventStateStore().failure(kgw::Direction::Kovra, 7);
        QVERIFY(parked && parked->parked);
        QTRY_COMPARE_WITH_TIMEOUT(table->item(0, 3)->text(), QStringLiteral("parked"), 30000);
        // Parking refreshes the table, and the row stays selected.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1); // the selection outlives the refresh
    }

    void theMainWindowOpensIt()
    {
        kgw::ui::TFormMainApplication window;
        bool opened = false;
        // The click blocks while the modal dialog is open, so this queued call runs inside its
        // event loop; if QTRY_VERIFY fails it returns early and `opened` stays false.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            opened = QApplication::activeModalWidget()->objectName() == QLatin1String("EventsDialog");
            QApplication::activeModalWidget()->close();
        });
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnEvents")), Qt::LeftButton);
        QVERIFY(opened);
    }

private:
    std::unique_ptr<ProgramFolder> m_folder;
};

QTEST_MAIN(TestEventsDialog)
#include "tst_eventsdialog.moc"
