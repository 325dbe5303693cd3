#include "gwconfig.h"

#include "configfile.h"
#include "error.h"
#include "filewatch.h"
#include "passwordfile.h"
#include "programfolder.h"

#include <QDir>
#include <QMutex>

namespace kgw {

QString ConfigFilePath()
{
    return programFilePath(QStringLiteral("gwconfig.xml"));
}

void WriteDefaultConfigFile()
{
    WriteDefaultConfigIfMissing(ConfigFilePath(), ConfigSection::Kovra);
}

QString SslModeName(SslMode mode)
{
    switch (mode) {
    case SslMode::Unset:
        break;
    case SslMode::Disabled:
        return QStringLiteral("DISABLED");
    case SslMode::Required:
        return QStringLiteral("REQUIRED");
    case SslMode::VerifyCa:
        return QStringLiteral("VERIFY_CA");
    case SslMode::VerifyIdentity:
        return QStringLiteral("VERIFY_IDENTITY");
    }
    return QString();
}

std::optional<SslMode> ParseSslMode(const QString &text)
{
    const QString name = text.trimmed().toUpper();
    for (const SslMode mode :
         {SslMode::Unset, SslMode::Disabled, SslMode::Required, SslMode::VerifyCa, SslMode::VerifyIdentity}) {
        if (name == SslModeName(mode))
            return mode;
    }
    return std::nullopt;
}

QString SessionSecurity::text() const
{
    if (!encrypted())
        return QStringLiteral("not encrypted");
    return QStringLiteral("encrypted with %1 (%2)").arg(protocol.isEmpty() ? QStringLiteral("TLS") : protocol, cipher);
}

QString DatabaseName(ConfigSection section)
{
    return section == ConfigSection::Kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway");
}

QString DatabaseLabel(const ConnectionSettings &settings)
{
    return QStringLiteral("the %1 database '%2' on %3:%4")
        .arg(DatabaseName(settings.section), settings.database, settings.address)
        .arg(settings.port);
}

TlsSettings ResolveTlsSettings(ConfigSection section, SslMode mode, const QString &ca, const QString &cert,
                               const QString &key, const QString &where)
{
    TlsSettings tls;
    tls.mode = mode;
    // The files only count with a mode that encrypts: without one the session opens as it always did, whatever
    // else the section holds.
    if (mode == SslMode::Unset || mode == SslMode::Disabled)
        return tls;
    const auto pemFile = [](const QString &name) {
        const QString trimmed = name.trimmed();
        return trimmed.isEmpty() ? QString() : QDir::cleanPath(QDir(programFolder()).absoluteFilePath(trimmed));
    };
    tls.ca = pemFile(ca);
    tls.cert = pemFile(cert);
    tls.key = pemFile(key);
    // Without a CA to check against, the library would take any certificate: the check asked for would not be made.
    if (mode == SslMode::VerifyCa && tls.ca.isEmpty())
        throw ConfigError(QStringLiteral("SSL_MODE VERIFY_CA needs the CA certificate in SSL_CA (%1)").arg(where),
                          ConfigFilePath(), ConfigSectionName(section) + QStringLiteral("/SSL_CA"));
    return tls;
}

namespace {

// The text of an optional element, trimmed; empty when it is absent.
QString optionalText(const ConfigFileReader &file, ConfigSection section, const QString &key)
{
    const TXmlNode *node = file.find(section, key);
    return node ? node->Text.trimmed() : QString();
}

// The mode and the PEM files of SSL_*.
TlsSettings readTls(const ConfigFileReader &file, ConfigSection section, const QString &path)
{
    const QString modeKey = QStringLiteral("SSL_MODE");
    const QString modeText = optionalText(file, section, modeKey);
    const std::optional<SslMode> mode = ParseSslMode(modeText);
    if (!mode)
        throw ConfigError(QStringLiteral("'%1' is not an SSL mode: DISABLED, REQUIRED, VERIFY_CA or "
                                         "VERIFY_IDENTITY (%2/%3 in \"%4\")")
                              .arg(modeText, ConfigSectionName(section), modeKey, path),
                          path, ConfigSectionName(section) + QLatin1Char('/') + modeKey);
    return ResolveTlsSettings(section, *mode, optionalText(file, section, QStringLiteral("SSL_CA")),
                              optionalText(file, section, QStringLiteral("SSL_CERT")),
                              optionalText(file, section, QStringLiteral("SSL_KEY")),
                              QStringLiteral("%1 in \"%2\"").arg(ConfigSectionName(section), path));
}

} // namespace

ConnectionSettings ReadConnectionSettings(ConfigSection section)
{
    const QString path = ConfigFilePath();
    const ConfigFileReader file(path, ReadConfigBytes(path));
    ConnectionSettings settings;
    settings.section = section;
    settings.address = file.value(section, QStringLiteral("ADDRESS"));
    settings.user = file.value(section, QStringLiteral("USER"));
    // A password kept in a file of its own leaves PASSWORD out of gwconfig.xml altogether.
    const QString passwordFile = optionalText(file, section, QStringLiteral("PASSWORD_FILE"));
    if (passwordFile.isEmpty()) {
        settings.password = file.value(section, QStringLiteral("PASSWORD"));
    } else {
        const QString element = ConfigSectionName(section) + QStringLiteral("/PASSWORD_FILE");
        settings.passwordFile = LocatePasswordFile(passwordFile, element);
        settings.password = ReadPasswordFile(settings.passwordFile, element);
    }
    settings.database = file.value(section, QStringLiteral("DATABASE"));
    const QString portKey = QStringLiteral("PORT");
    if (const TXmlNode *port = file.find(section, portKey); port && !port->Text.trimmed().isEmpty()) {
        settings.port = file.integer(section, portKey, port->Text);
        if (settings.port < 1 || settings.port > 65535)
            throw ConfigError(QStringLiteral("'%1' is not a valid port (%2/PORT in \"%3\")")
                                  .arg(port->Text, ConfigSectionName(section), path),
                              path, ConfigSectionName(section) + QStringLiteral("/PORT"));
    }
    settings.tls = readTls(file, section, path);
    return settings;
}

// The track date is read from a file that a connection test has written moments before; a file that is missing
// now is reported rather than replaced by defaults, which would silently move the date.
static QDate parseTrackDate(ConfigSection section)
{
    const QString path = ConfigFilePath();
    const ConfigFileReader file(path);
    const auto number = [&](const QString &key) { return file.integer(section, key, file.value(section, key)); };
    const int day = number(QStringLiteral("TRACKDATE_DD"));
    const int month = number(QStringLiteral("TRACKDATE_MM"));
    const int year = number(QStringLiteral("TRACKDATE_YYYY"));
    const QDate date(year, month, day);
    if (year < 1 || year > 9999 || !date.isValid())
        throw ConfigError(QStringLiteral("Invalid argument to date encode"), path,
                          ConfigSectionName(section) + QStringLiteral("/TRACKDATE"));
    return date;
}

// The passes ask for the track date before every tracking row: the file is parsed again only when it changed, and an
// error is raised afresh each time.
static QDate readTrackDate(ConfigSection section)
{
    struct Known {
        FileWatch watch;
        QDate date; // invalid while there is none to keep
    };
    static QMutex mutex;
    static Known known[2];
    const QString path = ConfigFilePath();
    Known &cached = known[section == ConfigSection::Kovra ? 0 : 1];
    {
        const QMutexLocker lock(&mutex);
        if (!cached.watch.changed(path) && cached.date.isValid())
            return cached.date;
        cached.date = QDate();
    }
    const QDate date = parseTrackDate(section);
    const QMutexLocker lock(&mutex);
    cached.date = date;
    return date;
}

QDate ReadKovraTrackDate()
{
    return readTrackDate(ConfigSection::Kovra);
}

QDate ReadGatewayTrackDate()
{
    return readTrackDate(ConfigSection::Gateway);
}

} // namespace kgw
