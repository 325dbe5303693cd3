/*
 * Entry point of kovragw-ctl. The first word after the program name picks a command group, which
 * gets the remaining words and whose return value becomes the exit status. Help goes to stdout
 * with status 0, and a missing or unknown command is a usage error with status 2. Any
 * std::exception that escapes a group is printed on stderr and gives status 1.
 */
#include "commands.h"
#include "config/error.h"
#include "output.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

// The help text lists each group's commands. main matches group words exactly, so a word in
// another case goes to the unknown-command path.
static const char helpText[] = R"(kovragw-ctl - command-line companion of the KovraGW lab gateway

Usage: kovragw-ctl COMMAND [ARGUMENTS]

Commands:
  config check                     test both database connections of gwconfig.xml
  packet dump FILE                 print a data packet (binary or XML) as JSON
  packet xml FILE                  print a data packet in its XML form
  packet convert IN OUT [--xml]    rewrite a data packet in binary form (or XML)
  mapping export [--file F]        print the mapping store (gwdata.data) as JSON
  mapping import JSON [--file F]   write the mapping store from JSON (keeps gwdata.data.bak)
  mapping check [--json]           check every active mapping against both databases' tables and columns
  query kovra|gateway SQL          run a select through a connector and print the result as JSON
  serial NAME                      draw the next value of a Kovra serial
  run [--once] [--interval SECS]   run synchronisation passes without a window
  events [--json]                  list the tracking rows still waiting: pending, failing, parked
  events retry kovra|gateway ID    try a failing or parked tracking row again at the next pass
  events retry --all-parked        try every parked tracking row again
  dry-run kovra|gateway TRACK_ID   show as JSON what one tracking row's work would write, writing nothing

Files are found in the program folder: $KOVRAGW_HOME when set, otherwise the folder of the executable.
Exit status: 0 success, 1 failure, 2 usage error.
)";

int main(int argc, char *argv[])
{
    // The application object comes first. Its arguments() list starts with the program name, which
    // mid(1) drops.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return kgw::ctl::usageError(QStringLiteral("missing command"));
    const QString command = args.takeFirst();
    // Help is checked outside the try, since it only prints the fixed text.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(helpText, stdout);
        return 0;
    }
    // Turns any std::exception that a group does not handle itself into one stderr line and status
    // 1.
    try {
        if (command == QLatin1String("config"))
            return kgw::ctl::runConfig(args);
        if (command == QLatin1String("packet"))
            return kgw::ctl::runPacket(args);
        if (command == QLatin1String("mapping"))
            return kgw::ctl::runMapping(args);
        if (command == QLatin1String("query"))
            return kgw::ctl::runQuery(args);
        if (command == QLatin1String("serial"))
            return kgw::ctl::runSerial(args);
        if (command == QLatin1String("run"))
            return kgw::ctl::runPasses(args);
        if (command == QLatin1String("events"))
            return kgw::ctl::runEvents(args);
        if (command == QLatin1String("dry-run"))
            return kgw::ctl::runDryRun(args);
    } catch (const std::exception &e) {
        kgw::ctl::printErr(QStringLiteral("kovragw-ctl: ") + kgw::messageOf(e));
        return 1;
    }
    // Only a word that matches no group reaches this point.
    return kgw::ctl::usageError(QStringLiteral("unknown command '%1'").arg(command));
}
