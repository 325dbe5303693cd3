/*
 * Runs the mapping check on a tables packet and shows the findings in a read-only table, one row
 * per finding, under a summary line. CheckMappingsAndShow drives the whole path. It shows a wait
 * cursor while CheckMappingTables runs and restores it on both the success and the failure path.
 * It then either reports the exception through the editor error box or builds the dialog and runs
 * it modally. The dialog only reads the MappingCheck it is given and keeps no link to it after
 * construction.
 */
#include "mappingcheckdialog.h"

#include "config/error.h"
#include "editorerrors.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kgw::ui {

TMappingCheckDialog::TMappingCheckDialog(const MappingCheck &check, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MappingCheckDialog"));
    setWindowTitle(TMappingCheckDialog::tr("Check"));
    resize(860, 360);

    // Counted while the rows are filled so the summary can split the findings; any severity other
    // than Error is shown and counted as a warning.
    int errors = 0;
    // The row count comes from the findings, so a check without findings gives an empty table
    // under the summary.
    m_table = new QTableWidget(int(check.findings.size()), 3, this);
    m_table->setObjectName(QStringLiteral("tblFindings"));
    m_table->setHorizontalHeaderLabels(
        {TMappingCheckDialog::tr("Finding"), TMappingCheckDialog::tr("Table.Column"), TMappingCheckDialog::tr("What")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < check.findings.size(); ++row) {
        const MappingFinding &finding = check.findings[row];
        const bool error = finding.severity == MappingFinding::Error;
        errors += error ? 1 : 0;
        auto *severity =
            new QTableWidgetItem(error ? TMappingCheckDialog::tr("error") : TMappingCheckDialog::tr("warning"));
        severity->setForeground(error ? QColor(0xb0, 0, 0) : QColor(0x90, 0x60, 0));
        m_table->setItem(row, 0, severity);
        // The second column joins table and column with a dot, or shows the table alone when the
        // finding names no column: table T with column C gives "T.C", table T alone gives "T".
        m_table->setItem(row, 1,
                         new QTableWidgetItem(finding.column.isEmpty()
                                                  ? finding.table
                                                  : finding.table + QLatin1Char('.') + finding.column));
        auto *text = new QTableWidgetItem(finding.text);
        text->setToolTip(finding.text);
        m_table->setItem(row, 2, text);
    }
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(1);

    // Warnings are whatever is not an error: 5 findings of which 2 are errors read "2 errors, 3
    // warnings".
    auto *heading = new QLabel(TMappingCheckDialog::tr("%1 active table mappings checked: %2 errors, %3 warnings.")
                                   .arg(check.mappingsChecked)
                                   .arg(errors)
                                   .arg(check.findings.size() - errors),
                               this);
    heading->setObjectName(QStringLiteral("lbSummary"));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected, so the dialog ends through reject and exec returns.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(close);
}

void CheckMappingsAndShow(QWidget *parent, const QByteArray &tablesPacket)
{
    MappingCheck check;
    // check stays default-constructed unless CheckMappingTables returns; on a throw the cursor is
    // restored before the error box, so the message is not shown under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        check = CheckMappingTables(tablesPacket);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        showEditorError(parent, TMappingCheckDialog::tr("The mappings could not be checked: ") + messageOf(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    // The dialog lives on the stack: exec blocks until it is closed and it is destroyed on return.
    TMappingCheckDialog shown(check, parent);
    shown.exec();
}

} // namespace kgw::ui
