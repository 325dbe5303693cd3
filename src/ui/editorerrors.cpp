/*
 * Shows an editor failure as a critical message box titled with the application's display name.
 */
#include "editorerrors.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace kgw::ui {

void showEditorError(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, QGuiApplication::applicationDisplayName(), message);
}

} // namespace kgw::ui
