#pragma once

class QWidget;

namespace kgw::ui {

// Opens a new mapping tables editor modally over `parent` (the main window's Mapping button).
void ShowMappingEditor(QWidget *parent);

} // namespace kgw::ui
