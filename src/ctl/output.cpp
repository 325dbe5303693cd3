/*
 * Writes one UTF-8 line at a time to stdout or stderr, flushing each, so lines from the two
 * streams keep their order when both reach one place.
 */
#include "output.h"

#include <cstdio>

namespace kgw::ctl {

void printOut(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void printErr(const QString &line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stderr);
    std::fflush(stderr);
}

int usageError(const QString &message)
{
    printErr(QStringLiteral("kovragw-ctl: ") + message);
    printErr(QStringLiteral("Try 'kovragw-ctl --help'."));
    // Status 2 keeps usage errors apart from failures, which the commands report as 1.
    return 2;
}

} // namespace kgw::ctl
