// The editors' operator tools against real Kovra and gateway databases: "Test on event…" shows what the mapping as
// edited would write for one tracking row, and "Check" lists the findings of the tables as they stand in the editor.

#include "editortest.h"
#include "engine/passes/gatewaypass.h"
#include "engine/passes/kovrapass.h"
#include "gatewayworld.h"
#include "labfixture.h"
#include "mappingbuilder.h"
#include "recordinghost.h"
#include "ui/eventsdialog.h"
#include "ui/mappingfieldsform.h"
#include "ui/mappingtablesform.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace kgwtest;
using namespace editortest;

namespace {

// Gathers the header text of each column, left to right, so a grid's columns can be compared as
// one list; it expects every column to have a header item.
QStringList headers(QTableWidget *table)
{
    QStringList names;
    for (int i = 0; i < table->columnCount(); ++i)
        names << table->horizontalHeaderItem(i)->text();
    return names;
}

// Runs `action` on the next modal widget named `name` (stack dialogs opened one after another may share an address,
// so they are told apart by name).
void onModalNamed(const QString &name, std::function<void(QWidget *)> action)
{
    // The timer polls every 10 ms instead of firing once, because the modal it waits for may not
    // be open yet; each tick does nothing until the active modal carries the wanted name.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name)
            return;
        // Stopping and scheduling deletion before the action runs keeps a later tick from running
        // the action again while the action itself opens or closes other modals.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

} // namespace

// Each test arms its modal handlers before it clicks, because a click on a button that opens a
// modal dialog returns only after that dialog has closed.
class TestOperatorTools : public QObject {
    Q_OBJECT

private slots:
    void testOnEventUsesTheFieldsAsEdited()
    {
        LabFixture lab(QStringLiteral("ui_evtest"));
        insertKovraLabOrder(lab.kovra(), {});
        insertKovraEvent(lab.kovra(), 1, QStringLiteral("1234"), QStringLiteral("ORDER-ENTRY"));
        writeMappingStore({labHeadMapping()});

        // The editor holds fewer field mappings than the store: the test shows the editor's.
        kgw::ClientDataSet edited;
        // The editor gets three plain fields, vn, lab_order_number and hn, loaded from the
        // dataset's data rather than from the store.
        fillFieldMappings(
            edited, plainFields({QStringLiteral("vn"), QStringLiteral("lab_order_number"), QStringLiteral("hn")}, 2));
        kgw::ui::TformMappingFields editor;
        editor.setsrcTableName(QStringLiteral("lab_head"));
        editor.settargetTablename(QStringLiteral("lab_head"));
        editor.setfieldSteam(edited.GetData());
        editor.show();

        QStringList columns;
        int rows = -1;
        QString summary;
        // The second handler is armed inside the first, so it starts polling only once the
        // tracking row is asked for, yet before OK is clicked and the result dialog opens.
        onModalNamed(QStringLiteral("AskTrackingRow"), [&](QWidget *ask) {
            // Index 0 of the direction box together with id 1 picks the Kovra tracking row
            // inserted above, which the summary then names as tracking row 1 with number 1234.
            ask->findChild<QComboBox *>(QStringLiteral("cbDirection"))->setCurrentIndex(0);
            ask->findChild<QLineEdit *>(QStringLiteral("edTrackId"))->setText(QStringLiteral("1"));
            onModalNamed(QStringLiteral("EventTestDialog"), [&](QWidget *shown) {
                auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tblWouldWrite"));
                columns = headers(table);
                rows = table->rowCount();
                summary = shown->findChild<QLabel *>(QStringLiteral("lbSummary"))->text();
                shown->close();
            });
            QTest::mouseClick(ask->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("btnTestOnEvent")), Qt::LeftButton);

        // One tracking row gives one would-write row; its columns are Action and Table, then the
        // editor's three fields, then Reason.
        QCOMPARE(rows, 1);
        // In the order of the field mappings, not of the alphabet.
        QCOMPARE(columns,
                 (QStringList{QStringLiteral("Action"), QStringLiteral("Table"), QStringLiteral("vn"),
                              QStringLiteral("lab_order_number"), QStringLiteral("hn"), QStringLiteral("Reason")}));
        QVERIFY2(summary.startsWith(QStringLiteral("Kovra tracking row 1, lab order number 1234: the rows below would "
                                                   "be written (a test: nothing was written).")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("would then be marked done")), qPrintable(summary));
        // The gateway's lab_head is still empty afterwards, so the test dialog wrote nothing.
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);
    }

    void checkListsTheEditorsRows()
    {
        LabFixture lab(QStringLiteral("ui_check"));
        // The stored mapping has one plain lab_order_number field plus a field that maps form_name
        // to doctor_code; Check must find exactly one error, on lab_head.doctor_code.
        TableMappingDef narrow;
        narrow.src = QStringLiteral("lab_head");
        narrow.target = QStringLiteral("lab_head");
        narrow.fields = plainFields({QStringLiteral("lab_order_number")}, 1);
        FieldMappingDef wide;
        wide.src = QStringLiteral("form_name");
        wide.target = QStringLiteral("doctor_code");
        narrow.fields << wide;
        writeMappingStore({narrow});

        kgw::ui::TformMappingTables editor;
        editor.show();
        settle(editor.grid());
        QStringList findings;
        // Only one dialog opens here, so the next modal is taken as it comes, without the name
        // matching of onModalNamed.
        onNextModal([&](QWidget *shown) {
            auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tblFindings"));
            for (int row = 0; row < table->rowCount(); ++row)
                findings << table->item(row, 0)->text() + QLatin1Char(' ') + table->item(row, 1)->text();
            shown->close();
        });
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("btnCheck")), Qt::LeftButton);
        QCOMPARE(findings, QStringList{QStringLiteral("error lab_head.doctor_code")});
    }

    // A tracking row whose lab order number is NULL is named as having none, in the log and in the Events window,
    // and the operator's Park and Retry leave a line in the log.
    void rowWithoutALabOrderNumber()
    {
        LabFixture lab(QStringLiteral("ui_nonumber"));
        writeMappingStore({labHeadMapping()});
        // The row is inserted by hand so that its lab order number is NULL; gateway event 61 is
        // given an empty QString instead, and both must be reported as having no number.
        lab.kovra().exec(QStringLiteral("INSERT INTO lab_lis_track VALUES (1, NULL, 'ORDER-ENTRY', "
                                        "'2026-12-12 08:30:00', '0')"));
        insertGatewayEvent(lab.gateway(), 61, QString(), QStringLiteral("ORDER-REPORT"));
        RecordingHost pass;
        kgw::ProcessKovraTracks(pass);
        kgw::ProcessGatewayTracks(pass);
        const QString errors = pass.errorLines().join(QLatin1Char('\n'));
        // No error line may show two single quotes, so a missing number never shows up as an empty
        // quoted value.
        QVERIFY2(!errors.contains(QStringLiteral("''")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("(Kovra lab_lis_track_id=1, no lab_order_number)")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("The tracking row has no lab_order_number (gateway "
                                                "lab_lis_track_id=61, no lab_order_number)")),
                 qPrintable(errors));

        RecordingHost log;
        kgw::ui::TEventsDialog dialog(nullptr, &log);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tblEvents"));
        // QTRY waits up to 30 s, since the grid may fill only after the constructor has returned.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 30000);
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(table->item(row, 2)->text(), QString());
            QVERIFY2(!table->item(row, 5)->text().contains(QStringLiteral("''")),
                     qPrintable(table->item(row, 5)->text()));
        }
        // Park and Retry are both clicked with row 0 selected, and the log must then hold exactly
        // two lines, park first, each naming the Kovra row with id 1.
        table->selectRow(0);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnPark")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnRetry")), Qt::LeftButton);
        QCOMPARE(log.processLines(),
                 (QStringList{QStringLiteral(" Parked by the operator: Kovra lab_lis_track_id=1, no lab_order_number; "
                                             "passes leave it alone until it is retried"),
                              QStringLiteral(" Retry by the operator: Kovra lab_lis_track_id=1, no lab_order_number is "
                                             "tried again at the next pass")}));
    }
};

QTEST_MAIN(TestOperatorTools)
#include "tst_operatortools.moc"
