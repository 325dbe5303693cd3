#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Whether the texts of a window show as glyphs: every character of every caption, button, tab and column heading
// laid out in its widget's font (with the fonts the system falls back on) has a glyph of its own, not the empty box
// a missing one leaves.
struct GlyphCheck {
    int texts = 0;
    int thaiCharacters = 0;
    QStringList missing; // the texts with a character no font on the system can show

    void add(QWidget *window);
};
