// The editors' operator tools against real Kovra and gateway databases: "Test on event…" shows what the mapping as
// edited would write for one tracking row, and "Check" lists the findings of the tables as they stand in the editor.

#include "editortest.h"
#include "labfixture.h"
#include "mappingbuilder.h"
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
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

} // namespace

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
        fillFieldMappings(edited, plainFields({QStringLiteral("lab_order_number"), QStringLiteral("vn")}, 1));
        kgw::ui::TformMappingFields editor;
        editor.setsrcTableName(QStringLiteral("lab_head"));
        editor.settargetTablename(QStringLiteral("lab_head"));
        editor.setfieldSteam(edited.GetData());
        editor.show();

        QStringList columns;
        int rows = -1;
        QString summary;
        onModalNamed(QStringLiteral("AskTrackingRow"), [&](QWidget *ask) {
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

        QCOMPARE(rows, 1);
        QCOMPARE(columns,
                 (QStringList{QStringLiteral("Action"), QStringLiteral("Table"), QStringLiteral("lab_order_number"),
                              QStringLiteral("vn"), QStringLiteral("Reason")}));
        QVERIFY2(summary.contains(QStringLiteral("would then be marked done")), qPrintable(summary));
        QCOMPARE(lab.gateway().scalar(QStringLiteral("select count(*) from lab_head")).toInt(), 0);
    }

    void checkListsTheEditorsRows()
    {
        LabFixture lab(QStringLiteral("ui_check"));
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
        onNextModal([&](QWidget *shown) {
            auto *table = shown->findChild<QTableWidget *>(QStringLiteral("tblFindings"));
            for (int row = 0; row < table->rowCount(); ++row)
                findings << table->item(row, 0)->text() + QLatin1Char(' ') + table->item(row, 1)->text();
            shown->close();
        });
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("btnCheck")), Qt::LeftButton);
        QCOMPARE(findings, QStringList{QStringLiteral("error lab_head.doctor_code")});
    }
};

QTEST_MAIN(TestOperatorTools)
#include "tst_operatortools.moc"
