#pragma once

// The "Check" button of the tables editor: the mapping check of the editor's table mappings (saved or not) against
// both databases, one line per finding.

#include "engine/tools/mappingcheck.h"

#include <QDialog>

class QTableWidget;

namespace kgw::ui {

class TMappingCheckDialog : public QDialog {
    Q_OBJECT
public:
    TMappingCheckDialog(const MappingCheck &check, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

// Checks the table mappings of `tablesPacket` and shows the findings, or why the check could not be made.
void CheckMappingsAndShow(QWidget *parent, const QByteArray &tablesPacket);

} // namespace kgw::ui
