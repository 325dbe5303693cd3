// kovragw-ctl config check: both connection tests of gwconfig.xml, one line per database.

#include "commands.h"
#include "config/error.h"
#include "config/gwconfig.h"
#include "connectors/connectiontest.h"
#include "output.h"

namespace kgw::ctl {

namespace {

// "<section>: server S, port P, database D: ok, encrypted with TLSv1.3 (cipher)" ("ok, not encrypted"), or the
// reason the test failed.
bool checkSection(ConfigSection section, const QString &name)
{
    QString line = name + QStringLiteral(": ");
    try {
        WriteDefaultConfigFile(); // as at every start-up, a missing file is written first: no reader writes it
        const ConnectionSettings settings = ReadConnectionSettings(section);
        line += QStringLiteral("server %1, port %2, database %3: ")
                    .arg(settings.address)
                    .arg(settings.port)
                    .arg(settings.database);
    } catch (const ConfigError &e) {
        printOut(line + e.message());
        return false;
    }
    const ConnectionProbe probe = ProbeConnection(section);
    printOut(line + (probe.error.isEmpty() ? QStringLiteral("ok, ") + probe.security.text() : probe.error));
    return probe.error.isEmpty();
}

} // namespace

int runConfig(const QStringList &args)
{
    if (args != QStringList{QStringLiteral("check")})
        return usageError(QStringLiteral("usage: kovragw-ctl config check"));
    // Both are checked even when the first fails, so one run shows everything that is wrong.
    const bool kovra = checkSection(ConfigSection::Kovra, QStringLiteral("KovraConfig"));
    const bool gateway = checkSection(ConfigSection::Gateway, QStringLiteral("GatewayConfig"));
    return kovra && gateway ? 0 : 1;
}

} // namespace kgw::ctl
