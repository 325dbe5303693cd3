// kovragw-screenshot OUT.png [SECONDS] [--dialogs]: opens the main window on the program folder ($KOVRAGW_HOME), in
// the language the window would choose (KOVRAGW_LANG), starts the passes as soon as both databases answer, and saves
// a picture of the window after SECONDS (default 30). With --dialogs the configuration dialog and the Events window
// are opened too and the picture shows all three side by side; their texts are then checked to show as glyphs
// (exit status 1 when a character has none).
#include "glyphcheck.h"
#include "ui/configurationform.h"
#include "ui/eventsdialog.h"
#include "ui/mainapplicationform.h"
#include "ui/translations.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// The three windows as one picture: the main window with the configuration dialog beside it and the Events window
// below.
QPixmap sideBySide(QWidget &main, QWidget &configuration, QWidget &events)
{
    constexpr int gap = 12;
    const QPixmap first = main.grab();
    const QPixmap second = configuration.grab();
    const QPixmap third = events.grab();
    QPixmap picture(std::max(first.width() + gap + second.width(), third.width()),
                    std::max(first.height(), second.height()) + gap + third.height());
    picture.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, first);
    painter.drawPixmap(first.width() + gap, 0, second);
    painter.drawPixmap(0, std::max(first.height(), second.height()) + gap, third);
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    const bool dialogs = args.removeAll(QStringLiteral("--dialogs")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kovragw-screenshot OUT.png [SECONDS] [--dialogs]\n");
        return 2;
    }
    const QString out = args.at(1);
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 30;
    QApplication::setApplicationName(kgw::ui::ApplicationTitle);
    kgw::ui::InstallTranslations(app);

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
    kgw::ui::TEventsDialog events(&window, &window.host());
    const auto finish = [&] {
        QPixmap picture = dialogs ? sideBySide(window, configuration, events) : window.grab();
        if (!picture.save(out)) {
            std::fprintf(stderr, "kovragw-screenshot: cannot write %s\n", qPrintable(out));
            status = 1;
        }
        if (dialogs) {
            GlyphCheck glyphs;
            for (QWidget *shown : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&configuration),
                                   static_cast<QWidget *>(&events)})
                glyphs.add(shown);
            std::printf("kovragw-screenshot: %d texts, %d Thai characters, %lld without a glyph\n", glyphs.texts,
                        glyphs.thaiCharacters, static_cast<long long>(glyphs.missing.size()));
            for (const QString &text : std::as_const(glyphs.missing))
                std::fprintf(stderr, "kovragw-screenshot: no glyph for a character of \"%s\"\n", qPrintable(text));
            if (!glyphs.missing.isEmpty())
                status = 1;
        }
        window.btnStopProcessClick();
        events.close();
        configuration.close();
        window.close();
    };
    QTimer::singleShot(seconds * 1000, &window, [&] {
        if (!dialogs) {
            finish();
            return;
        }
        // The Events window reads its list off the window's thread: a few seconds for it to arrive.
        configuration.move(window.frameGeometry().topRight());
        configuration.show();
        events.move(window.frameGeometry().bottomLeft());
        events.show();
        QTimer::singleShot(4000, &window, finish);
    });
    const int loop = app.exec();
    return status ? status : loop;
}
