#include "gwconfig.h"

#include "configfile.h"
#include "error.h"
#include "filewatch.h"
#include "programfolder.h"

#include <QMutex>

namespace kgw {

QString ConfigFilePath()
{
    return programFilePath(QStringLiteral("gwconfig.xml"));
}

ConnectionSettings ReadConnectionSettings(ConfigSection section)
{
    const QString path = ConfigFilePath();
    WriteDefaultConfigIfMissing(path, section);
    const ConfigFileReader file(path);
    ConnectionSettings settings;
    settings.address = file.value(section, QStringLiteral("ADDRESS"));
    settings.user = file.value(section, QStringLiteral("USER"));
    settings.password = file.value(section, QStringLiteral("PASSWORD"));
    settings.database = file.value(section, QStringLiteral("DATABASE"));
    const QString portKey = QStringLiteral("PORT");
    if (const TXmlNode *port = file.find(section, portKey); port && !port->Text.trimmed().isEmpty()) {
        settings.port = file.integer(section, portKey, port->Text);
        if (settings.port < 1 || settings.port > 65535)
            throw ConfigError(QStringLiteral("'%1' is not a valid port (%2/PORT in \"%3\")")
                                  .arg(port->Text, ConfigSectionName(section), path),
                              path, ConfigSectionName(section) + QStringLiteral("/PORT"));
    }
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
