#pragma once

#include "logpane.h"

#include <QDate>
#include <QString>

namespace kgw {

// Appends log lines to the daily file logs/kovragw-YYYY-MM-DD.log in the program folder, so a line survives the
// emptying of its pane. Each line is marked with its pane ("P" process, "E" error). The file is opened per line:
// several hosts (window, kovragw-ctl) may write the same day's file, and nothing stays open between passes.
// A line that cannot be written is dropped silently: the log must never stop a pass.
class PassLog {
public:
    static void append(LogPane pane, const QString &line);
    // The file for the given day (the folder is created by append when missing).
    static QString filePathFor(const QDate &day);
};

} // namespace kgw
