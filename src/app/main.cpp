/*
 * Creates the Qt application and returns runKovraGW's result as the exit status.
 */
#include "ui/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return kgw::ui::runKovraGW(app, QApplication::arguments());
}
