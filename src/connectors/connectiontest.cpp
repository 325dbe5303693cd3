#include "connectiontest.h"

#include "config/error.h"
#include "config/mysqlconnect.h"

#include <mysql.h>

namespace kgw {

ConnectionProbe ProbeConnection(const ConnectionSettings &settings)
{
    ConnectionProbe probe;
    MYSQL *mysql = NewMySqlHandle();
    if (!mysql) {
        probe.error = QStringLiteral("out of memory for a MySQL session");
        return probe;
    }
    // A dead host must not hold the window for minutes: give up on connecting and on each read or write after this.
    SessionOptions options;
    options.characterSet = "tis620";
    options.connectTimeout = 5;
    options.ioTimeout = 5;
    probe.error = ConnectMySql(mysql, settings, options);
    if (probe.error.isEmpty())
        probe.security = SecurityOf(mysql);
    mysql_close(mysql);
    return probe;
}

ConnectionProbe ProbeConnection(ConfigSection section)
{
    try {
        return ProbeConnection(ReadConnectionSettings(section));
    } catch (const ConfigError &e) {
        return {e.message(), {}}; // settings that cannot be read (a password file, TLS files) fail the test
    }
}

QString TestConnectionReason(ConfigSection section)
{
    return ProbeConnection(section).error;
}

bool TestKovraConnection()
{
    return TestConnectionReason(ConfigSection::Kovra).isEmpty();
}

bool TestGatewayConnection()
{
    return TestConnectionReason(ConfigSection::Gateway).isEmpty();
}

} // namespace kgw
