#include "xmlconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace kgw {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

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
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

void TXMLConfig::load()
{
    if (!QFileInfo::exists(FFileName)) {
        FXMLDoc.appendChild(FXMLDoc.createProcessingInstruction(QStringLiteral("xml"),
                                                                QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        FXMLDoc.appendChild(FXMLDoc.createElement(QStringLiteral("Configuration")));
        return;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    QString message;
    int line = 0;
    int column = 0;
    if (!FXMLDoc.setContent(file.readAll(), false, &message, &line, &column))
        fail(QStringLiteral("The file \"%1\" is not valid XML: %2 (line %3, column %4)")
                 .arg(FFileName, message)
                 .arg(line)
                 .arg(column));
}

QDomElement TXMLConfig::section(const QString &Section) const
{
    return FXMLDoc.documentElement().firstChildElement(Section);
}

QString TXMLConfig::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    const QDomElement element = section(Section);
    if (element.isNull() || !element.hasAttribute(Key))
        return Default;
    return element.attribute(Key);
}

void TXMLConfig::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    if (ReadString(Section, Key, QString()) == Value)
        return;
    QDomElement element = section(Section);
    if (element.isNull())
        element = FXMLDoc.documentElement().appendChild(FXMLDoc.createElement(Section)).toElement();
    element.setAttribute(Key, Value);
    FModified = true;
}

int TXMLConfig::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    const QString text = ReadString(Section, Key, QString::number(Default));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        fail(QStringLiteral("'%1' is not a valid integer value (%2/%3 in \"%4\")").arg(text, Section, Key, FFileName));
    return value;
}

void TXMLConfig::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

bool TXMLConfig::ReadBoolean(const QString &Section, const QString &Key, bool Default) const
{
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
    if (FBackup) {
        const QString backup = FFileName + QStringLiteral(".bak");
        QFile::remove(backup);
        QFile::copy(FFileName, backup);
    }
    // The new content replaces the file only once it is written whole: a crash mid-save leaves the old file.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, file.errorString()));
    file.write(FXMLDoc.toByteArray(2));
    if (!file.commit())
        fail(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, file.errorString()));
    FModified = false;
}

} // namespace kgw
