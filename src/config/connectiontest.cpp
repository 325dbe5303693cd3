#include "error.h"
#include "gwconfig.h"

#include <mutex>
#include <mysql.h>

namespace kgw {

namespace {

// A dead host must not hold the window for minutes: give up on connecting and on each read or write after this.
constexpr unsigned int timeoutSeconds = 5;

// Empty when a session could be opened and closed with these settings, otherwise the client's message.
QString openAndClose(const ConnectionSettings &settings)
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });

    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        return QStringLiteral("out of memory for a MySQL session");
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeoutSeconds);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeoutSeconds);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeoutSeconds);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "tis620");
    // Always TCP, so "localhost" with a PORT means that port and not the local socket.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &tcp);

    const QByteArray host = settings.address.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    QString reason;
    if (!mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(), database.constData(),
                            unsigned(settings.port), nullptr, 0)) {
        reason = QString::fromUtf8(mysql_error(mysql));
        if (reason.isEmpty())
            reason = QStringLiteral("the connection could not be opened");
    }
    mysql_close(mysql);
    return reason;
}

} // namespace

QString TestConnectionReason(ConfigSection section)
{
    try {
        return openAndClose(ReadConnectionSettings(section));
    } catch (const ConfigError &e) {
        return e.message(); // settings that cannot be read fail the test
    }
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
