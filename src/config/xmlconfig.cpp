/*
 * Implements the section/key store on an XmlTextEdit held in an optional, which load fills from
 * the file or from an empty Configuration document. Reads go straight to the document's
 * attributes. Writes change the text in memory and set FModified. Save, which the destructor also
 * runs, hands the document's bytes to SaveConfigFile only while FModified is set. Integers and
 * booleans are stored as decimal text through the string calls.
 */
#include "xmlconfig.h"

#include "configfilesave.h"
#include "error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace kgw {

namespace {

// Example: an executable /opt/kgw/gateway.bin gives /opt/kgw/gateway_cfg.xml, and
// /opt/kgw/kovragw, which has no suffix, gives /opt/kgw/kovragw_cfg.xml; /proc/self/exe is used
// when there is no QCoreApplication.
QString executableConfigName()
{
    const QString executable = QCoreApplication::instance()
                                   ? QCoreApplication::applicationFilePath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QFileInfo info(executable);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.path() + QLatin1Char('/') + base + QStringLiteral("_cfg.xml");
}

} // namespace

TXMLConfig::TXMLConfig(const QString &FileName) : FFileName(FileName)
{
    load();
}

TXMLConfig::TXMLConfig() : FFileName(executableConfigName())
{
    load();
}

TXMLConfig::~TXMLConfig()
{
    try {
        Save();
    } catch (const std::exception &e) { // a destructor must not throw
        qWarning("%s", e.what());
    }
}

void TXMLConfig::load()
{
    if (!QFileInfo::exists(FFileName)) {
        // A fresh document starts with a UTF-8 byte order mark and uses CRLF line ends, so
        // XmlTextEdit keeps both when the file is written from it.
        FXMLDoc.emplace(QByteArrayLiteral("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                          "<Configuration>\r\n</Configuration>\r\n"),
                        FFileName);
        return;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()), FFileName);
    FXMLDoc.emplace(file.readAll(), FFileName);
}

QString TXMLConfig::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    return FXMLDoc->attribute(Section, Key).value_or(Default);
}

void TXMLConfig::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    if (ReadString(Section, Key, QString()) == Value)
        return;
    FXMLDoc->setAttribute(Section, Key, Value);
    FModified = true;
}

int TXMLConfig::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    // The default goes in as text, so a missing key parses back to Default. An attribute that is
    // present but empty, or is not decimal after trimming, throws.
    const QString text = ReadString(Section, Key, QString::number(Default));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConfigError(
            QStringLiteral("'%1' is not a valid integer value (%2/%3 in \"%4\")").arg(text, Section, Key, FFileName),
            FFileName, Section + QLatin1Char('/') + Key);
    return value;
}

void TXMLConfig::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

bool TXMLConfig::ReadBoolean(const QString &Section, const QString &Key, bool Default) const
{
    // Example: a stored 256 reads false and 257 reads true.
    return (ReadInteger(Section, Key, Default ? 1 : 0) & 0xFF) != 0;
}

void TXMLConfig::WriteBoolean(const QString &Section, const QString &Key, bool Value)
{
    WriteInteger(Section, Key, Value ? 1 : 0);
}

void TXMLConfig::Save()
{
    if (!FModified)
        return;
    SaveConfigFile(FFileName, FXMLDoc->bytes(), FBackup);
    // This is cleared only after SaveConfigFile returns, so a failed save leaves the changes
    // pending for a later Save or for the destructor.
    FModified = false;
}

} // namespace kgw
