#pragma once

#include <QByteArray>
#include <QStringList>

// Each command group of kovragw-ctl lives in a file of its own. `args` are the words after the group's name.
// Return value is the process exit code: 0 success, 1 failure, 2 usage error.
namespace kgw::ctl {

int runConfig(const QStringList &args);  // config check
int runPacket(const QStringList &args);  // packet dump|xml|convert
int runMapping(const QStringList &args); // mapping export|import
int runQuery(const QStringList &args);   // query kovra|gateway SQL
int runSerial(const QStringList &args);  // serial NAME
int runPasses(const QStringList &args);  // run [--once] [--interval SECONDS]
int runEvents(const QStringList &args);  // events [--json] | events retry ...
int runDryRun(const QStringList &args);  // dry-run kovra|gateway TRACK_ID

// A data packet (binary or XML) as the JSON that `packet dump` prints; `query` prints its results the same way.
QString packetJson(const QByteArray &packet);

} // namespace kgw::ctl
