// Stands in for the mapping tables editor until it exists; delete this file when ShowMappingEditor is defined
// next to the real editor.
#include "mappingeditor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kgw::ui {

void ShowMappingEditor(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("MappingEditorPlaceholder"));
    dialog.setWindowTitle(QStringLiteral("Mapping"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("The mapping editor is not part of this build yet.\n"
                                                "Use \"kovragw-ctl mapping import\" to load mappings."),
                                 &dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace kgw::ui
