#pragma once

#include <QString>
#include <QStringList>

namespace kgw::ui {

// Conditions travel between the tables editor and the SQL editor as a list of lines. Splitting accepts CR LF, LF or
// a lone CR and does not turn a final line break into an empty line; joining ends every line with CR LF, so an empty
// list is an empty text and a one-line text gains a final CR LF.
QStringList linesFromText(const QString &text);
QString textFromLines(const QStringList &lines);

} // namespace kgw::ui
