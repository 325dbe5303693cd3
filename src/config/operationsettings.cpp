#include "operationsettings.h"

#include "configfile.h"
#include "gwconfig.h"

#include <QFileInfo>

namespace kgw {

namespace {

// An element's text as a whole number within [minimum, maximum]; `fallback` when the element is absent or blank, and
// also when it holds anything else, which is then named in `problems`.
int readNumber(const ConfigFileReader &file, const QString &path, const QString &name, int fallback, int minimum,
               int maximum, QStringList &problems)
{
    const TXmlNode *node = file.option(name);
    if (!node || node->Text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const int value = node->Text.trimmed().toInt(&ok, 10);
    if (ok && value >= minimum && value <= maximum)
        return value;
    problems << QStringLiteral("'%1' is not a valid value for Configuration/%2 in \"%3\" (a whole number from %4 to "
                               "%5); the default %6 is used")
                    .arg(node->Text, name, path, QString::number(minimum), QString::number(maximum),
                         QString::number(fallback));
    return fallback;
}

} // namespace

OperationSettings ReadOperationSettings()
{
    return ReadOperationSettings(ConfigFilePath());
}

OperationSettings ReadOperationSettings(const QString &path)
{
    OperationSettings settings;
    if (!QFileInfo::exists(path))
        return settings;
    const ConfigFileReader file(path);
    QStringList &problems = settings.problems;
    settings.maxAttempts =
        readNumber(file, path, QStringLiteral("MAX_ATTEMPTS"), settings.maxAttempts, 1, 1000000, problems);
    settings.statusPort =
        readNumber(file, path, QStringLiteral("STATUS_PORT"), settings.statusPort, 0, 65535, problems);
    settings.logKeepDays =
        readNumber(file, path, QStringLiteral("LOG_KEEP_DAYS"), settings.logKeepDays, 1, 36500, problems);
    return settings;
}

} // namespace kgw
