#include "mysqlconnect.h"

#include <QFileInfo>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <mutex>

namespace kgw {

namespace {

bool encrypts(SslMode mode)
{
    return mode == SslMode::Required || mode == SslMode::VerifyCa || mode == SslMode::VerifyIdentity;
}

// Empty when every PEM file the settings name can be read; the client library would only say that TLS failed.
QString unreadablePemFile(const ConnectionSettings &settings)
{
    const struct {
        const char *key;
        const QString &path;
    } files[] = {{"SSL_CA", settings.tls.ca}, {"SSL_CERT", settings.tls.cert}, {"SSL_KEY", settings.tls.key}};
    for (const auto &file : files) {
        if (file.path.isEmpty())
            continue;
        const QFileInfo info(file.path);
        if (!info.exists() || !info.isFile() || !info.isReadable())
            return QStringLiteral("The %1 file \"%2\" for %3 %4")
                .arg(QLatin1String(file.key), file.path, DatabaseLabel(settings),
                     info.exists() ? QStringLiteral("cannot be read") : QStringLiteral("does not exist"));
    }
    return QString();
}

// The TLS options of the mode. Each one is set, also where the library's default would do, so that what is checked
// does not depend on the library's version.
void applyTls(MYSQL *mysql, const TlsSettings &tls)
{
    if (!encrypts(tls.mode))
        return; // as sessions have always been opened: no TLS option at all
    const my_bool enforce = 1;
    const my_bool verifyIdentity = tls.mode == SslMode::VerifyIdentity ? 1 : 0;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyIdentity);
    // With a CA the library checks that it signed the server's certificate (REQUIRED with SSL_CA checks it too).
    const QByteArray ca = tls.ca.toUtf8();
    const QByteArray cert = tls.cert.toUtf8();
    const QByteArray key = tls.key.toUtf8();
    if (!ca.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData());
    if (!cert.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CERT, cert.constData());
    if (!key.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_KEY, key.constData());
}

} // namespace

MYSQL *NewMySqlHandle()
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });
    return mysql_init(nullptr);
}

QString ConnectMySql(MYSQL *mysql, const ConnectionSettings &settings, const SessionOptions &options)
{
    if (encrypts(settings.tls.mode)) {
        if (const QString problem = unreadablePemFile(settings); !problem.isEmpty())
            return problem;
    }
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &options.connectTimeout);
    if (options.ioTimeout > 0) {
        mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &options.ioTimeout);
        mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &options.ioTimeout);
    }
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, options.characterSet);
    applyTls(mysql, settings.tls);

    const QByteArray host = settings.address.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    if (mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(),
                           database.isEmpty() ? nullptr : database.constData(), unsigned(settings.port), nullptr,
                           options.clientFlags)) {
        if (encrypts(settings.tls.mode) && !SecurityOf(mysql).encrypted())
            return QStringLiteral("The session with %1 is not encrypted although SSL_MODE is %2")
                .arg(DatabaseLabel(settings), SslModeName(settings.tls.mode));
        return QString();
    }
    QString reason = QString::fromUtf8(mysql_error(mysql));
    if (reason.isEmpty())
        reason = QStringLiteral("Cannot connect to ") + settings.address;
    const unsigned int code = mysql_errno(mysql);
    if (code == CR_SSL_CONNECTION_ERROR)
        return reason + QStringLiteral(" (TLS with %1, SSL_MODE %2)")
                            .arg(DatabaseLabel(settings), encrypts(settings.tls.mode) ? SslModeName(settings.tls.mode)
                                                                                      : QStringLiteral("unset"));
    // A server that takes only encrypted sessions (require_secure_transport) refuses others with this very error.
    if (code == ER_ACCESS_DENIED_ERROR && !encrypts(settings.tls.mode))
        return reason + QStringLiteral(" (or the server accepts only encrypted connections: see SSL_MODE)");
    return reason;
}

SessionSecurity SecurityOf(MYSQL *mysql)
{
    SessionSecurity security;
    if (const char *cipher = mysql_get_ssl_cipher(mysql))
        security.cipher = QString::fromLatin1(cipher);
    const char *version = nullptr;
    if (security.encrypted() && mariadb_get_infov(mysql, MARIADB_CONNECTION_TLS_VERSION, &version) == 0 && version)
        security.protocol = QString::fromLatin1(version);
    return security;
}

} // namespace kgw
