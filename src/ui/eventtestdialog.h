#pragma once

// "Test on event…" of the fields editor: asks for a tracking row, does a dry run of its work with the field mappings
// as the editor holds them, and shows what this table mapping would write as a table an operator can read. Nothing
// is written to either database.

#include "engine/tools/dryrun.h"

#include <QDialog>

#include <functional>

class QTableWidget;

namespace kgw::ui {

// The result of a dry run, one line per row it would insert, update or delete, or pass over; the columns named in
// `columnOrder` first, in that order.
class TEventTestDialog : public QDialog {
    Q_OBJECT
public:
    TEventTestDialog(const DryRun &run, const QStringList &columnOrder, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

// Asks for the direction and tracking id, runs the dry run of the mapping from `source` to `target` with the field
// mappings `fieldMappings()` returns, and shows the result (or the reason it could not run).
void TestMappingOnEvent(QWidget *parent, const QString &source, const QString &target,
                        const std::function<QByteArray()> &fieldMappings);

} // namespace kgw::ui
