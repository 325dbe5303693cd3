/*
 * Collects the texts a window shows together with the font each is drawn in: its title, visible
 * labels, buttons, group box titles, tab captions and table column headings. Each text is laid out
 * in that font and counted as missing when any glyph index comes out 0. Blank texts are skipped,
 * every other one counts in texts, and its characters between U+0E00 and U+0E7F count in
 * thaiCharacters.
 */
#include "glyphcheck.h"

#include <QAbstractButton>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTextLayout>

namespace {

bool allGlyphsFound(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // createLine is called until it returns an invalid line, so the whole text is laid out before
    // its glyph runs are read.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) // the font's "missing" glyph: a box on the screen
                return false;
        }
    }
    return true;
}

} // namespace

void GlyphCheck::add(QWidget *window)
{
    QList<QPair<QString, QFont>> shown{{window->windowTitle(), window->font()}};
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Widgets hidden inside the window are skipped, even while the window itself is not shown
        // yet.
        if (!widget->isVisibleTo(window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            shown.append({label->text(), label->font()});
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown.append({button->text(), button->font()});
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            shown.append({group->title(), group->font()});
        if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                shown.append({tabs->tabText(i), tabs->font()});
        }
        auto *view = qobject_cast<QTableView *>(widget);
        if (view && view->model()) {
            // Headings are taken from the model and checked in the view's font.
            for (int column = 0; column < view->model()->columnCount(); ++column)
                shown.append({view->model()->headerData(column, Qt::Horizontal).toString(), view->font()});
        }
    }
    for (const auto &[text, font] : shown) {
        if (text.trimmed().isEmpty())
            continue;
        ++texts;
        // Counted per UTF-16 unit.
        for (const QChar c : text)
            thaiCharacters += c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F ? 1 : 0;
        if (!allGlyphsFound(text, font))
            missing << text;
    }
}
