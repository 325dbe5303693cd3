#pragma once

#include <QString>

class QWidget;

namespace kgw::ui {

// Shows a failure to the operator as an error message box owned by `parent`.
void showEditorError(QWidget *parent, const QString &message);

} // namespace kgw::ui
