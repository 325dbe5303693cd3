// kovragw-screenshot OUT.png [SECONDS]: opens the main window on the program folder ($KOVRAGW_HOME), starts the
// passes as soon as both databases answer, and saves a picture of the window after SECONDS (default 30).
#include "ui/configurationform.h"
#include "ui/mainapplicationform.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kovragw-screenshot OUT.png [SECONDS]\n");
        return 2;
    }
    const QString out = args.at(1);
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 30;
    QApplication::setApplicationName(kgw::ui::ApplicationTitle);

    kgw::ui::TFormMainApplication window;
    kgw::ui::TformConfiguration configuration(&window);
    window.setConfigurationDialog(&configuration);
    window.show();
    window.TestConnections();

    QTimer startWhenConnected;
    QObject::connect(&startWhenConnected, &QTimer::timeout, &window, [&] {
        if (!window.ConnectionReady())
            return;
        startWhenConnected.stop();
        window.btnStartProcessClick();
    });
    startWhenConnected.start(200);

    int status = 0;
    QTimer::singleShot(seconds * 1000, &window, [&] {
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "kovragw-screenshot: cannot write %s\n", qPrintable(out));
            status = 1;
        }
        window.btnStopProcessClick();
        window.close();
    });
    const int loop = app.exec();
    return status ? status : loop;
}
