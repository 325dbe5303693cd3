#include "operationsettings.h"

#include "gwconfig.h"
#include "myxml.h"

#include <QFileInfo>

#include <stdexcept>

namespace kgw {

namespace {

// An element's text as a whole number within [minimum, maximum]; `fallback` when the element is absent or blank.
int readNumber(const TXmlNode &root, const QString &path, const QString &name, int fallback, int minimum, int maximum)
{
    const TXmlNode *node = root.Find(name);
    if (!node || node->Text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const int value = node->Text.trimmed().toInt(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid value for Configuration/%2 in \"%3\" (a whole "
                                                "number from %4 to %5)")
                                     .arg(node->Text, name, path, QString::number(minimum), QString::number(maximum))
                                     .toStdString());
    return value;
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
    TMyXml xml;
    xml.LoadFromFile(path);
    settings.maxAttempts =
        readNumber(*xml.Root, path, QStringLiteral("MAX_ATTEMPTS"), settings.maxAttempts, 1, 1000000);
    settings.statusPort = readNumber(*xml.Root, path, QStringLiteral("STATUS_PORT"), settings.statusPort, 0, 65535);
    settings.logKeepDays = readNumber(*xml.Root, path, QStringLiteral("LOG_KEEP_DAYS"), settings.logKeepDays, 1, 36500);
    return settings;
}

} // namespace kgw
