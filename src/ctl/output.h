#pragma once

// What kovragw-ctl prints: stdout and stderr as UTF-8, each call one line.

#include <QString>

namespace kgw::ctl {

void printOut(const QString &line);
void printErr(const QString &line);
// Names what is wrong with the command line and where to read how it goes; returns the exit code of a usage error.
int usageError(const QString &message);

} // namespace kgw::ctl
