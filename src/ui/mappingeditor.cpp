/*
 * Opens a fresh mapping tables editor modally and discards it when closed.
 */
#include "mappingeditor.h"

#include "mappingtablesform.h"

namespace kgw::ui {

void ShowMappingEditor(QWidget *parent)
{
    TformMappingTables editor(parent);
    editor.exec();
}

} // namespace kgw::ui
