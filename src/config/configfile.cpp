/*
 * Builds, writes and reads gwconfig.xml. It provides a default document holding both connection
 * sections, a one-time write of that default that keeps any file already at the path, and a read
 * that substitutes the default for a missing file. ConfigFileReader parses the bytes once and
 * looks up section children and options of the document element. Every section lookup goes through
 * section(), which throws for a missing section, so find() and value() both throw then; they
 * differ only on a missing key, where find() gives null and value() throws.
 */
#include "configfile.h"

#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace kgw {

QString ConfigSectionName(ConfigSection section)
{
    // Any value other than Kovra maps to GatewayConfig.
    return section == ConfigSection::Kovra ? QStringLiteral("KovraConfig") : QStringLiteral("GatewayConfig");
}

QByteArray DefaultConfigBytes(ConfigSection asking)
{
    TMyXml xml;
    xml.Header->SetAttribute(QStringLiteral("encoding"), QStringLiteral("utf-8"));
    xml.Root->NodeName = QStringLiteral("Configuration");
    // Kovra's section is appended first, then Gateway's; each gets the same eight children in the
    // same order, and only DATABASE differs between them.
    for (const ConfigSection section : {ConfigSection::Kovra, ConfigSection::Gateway}) {
        QString database = QStringLiteral("kovra");
        if (section == ConfigSection::Gateway)
            database = asking == ConfigSection::Kovra ? QStringLiteral("dba0") : QStringLiteral("kovragateway");
        TXmlNode *node = xml.Root->AddChild(ConfigSectionName(section));
        node->AddChild(QStringLiteral("ADDRESS"))->SetText(QStringLiteral("localhost"));
        // HOSTNAME is whatever MakerHostName returns when the document is built, not a fixed text.
        node->AddChild(QStringLiteral("HOSTNAME"))->SetText(MakerHostName());
        node->AddChild(QStringLiteral("USER"))->SetText(QStringLiteral("root"));
        node->AddChild(QStringLiteral("PASSWORD"))->SetText(QStringLiteral("580927"));
        node->AddChild(QStringLiteral("DATABASE"))->SetText(database);
        node->AddChild(QStringLiteral("TRACKDATE_DD"))->SetText(QStringLiteral("12"));
        node->AddChild(QStringLiteral("TRACKDATE_MM"))->SetText(QStringLiteral("03"));
        node->AddChild(QStringLiteral("TRACKDATE_YYYY"))->SetText(QStringLiteral("2012"));
    }
    return xml.Bytes();
}

void WriteDefaultConfigIfMissing(const QString &path, ConfigSection asking)
{
    // An existing file is left alone whatever it holds, even when empty or not well-formed.
    if (QFileInfo::exists(path))
        return;
    const QByteArray bytes = DefaultConfigBytes(asking);
    // The temporary file sits in the target's folder so that link and rename below stay on one
    // file system.
    QTemporaryFile temp(QFileInfo(path).dir().filePath(QStringLiteral(".gwconfig.xml.XXXXXX")));
    // The temporary name must outlive this object for the link or rename below, so it is not
    // removed on close.
    temp.setAutoRemove(false);
    if (!temp.open())
        throw ConfigError(QStringLiteral("Cannot create the default file \"%1\". %2").arg(path, temp.errorString()),
                          path);
    const QString tempPath = temp.fileName();
    const bool written = temp.write(bytes) == bytes.size() && temp.flush();
    // The error text is taken while the file is still open, for the message below.
    const QString error = temp.errorString();
    temp.close();
    if (!written) {
        QFile::remove(tempPath);
        throw ConfigError(QStringLiteral("Cannot write the default file \"%1\". %2").arg(path, error), path);
    }
    // It holds database passwords: for the owner's eyes only.
    QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner);
    // A hard link appears whole and never replaces a file that another caller put there first (QFile::rename
    // would fall back to copying over it). Where the file system has no hard links, an atomic rename still never
    // shows half a file.
    const QByteArray from = QFile::encodeName(tempPath);
    const QByteArray to = QFile::encodeName(path);
    // The owner-only permissions were set on the temporary file first, so the file has them from
    // the moment it appears at path. After a successful link the temporary name is dropped and the
    // data stays under path. On EEXIST the file already there is kept and the temporary one is
    // discarded. When neither link nor rename succeeds, the temporary file is removed and no error
    // is raised.
    if (::link(from.constData(), to.constData()) == 0 || errno == EEXIST)
        ::unlink(from.constData());
    else if (::rename(from.constData(), to.constData()) != 0)
        ::unlink(from.constData());
}

QByteArray ReadConfigBytes(const QString &path)
{
    // A missing file yields the default as the Kovra side would write it, so
    // GatewayConfig/DATABASE reads "dba0"; nothing touches the disk.
    if (!QFileInfo::exists(path))
        return DefaultConfigBytes(ConfigSection::Kovra);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()), path);
    return file.readAll();
}

ConfigFileReader::ConfigFileReader(const QString &path) : m_path(path)
{
    // The file is parsed once here; every later lookup reads m_xml.
    m_xml.LoadFromFile(path);
}

ConfigFileReader::ConfigFileReader(const QString &path, const QByteArray &bytes) : m_path(path)
{
    m_xml.LoadFromBytes(bytes);
}

const TXmlNode &ConfigFileReader::section(ConfigSection section) const
{
    // A missing section throws with the file and the section name, which callers such as find()
    // pass on.
    const TXmlNode *node = m_xml.Root->Find(ConfigSectionName(section));
    if (!node)
        throw ConfigError(QStringLiteral("The file \"%1\" has no element %2").arg(m_path, ConfigSectionName(section)),
                          m_path, ConfigSectionName(section));
    return *node;
}

const TXmlNode *ConfigFileReader::find(ConfigSection section, const QString &key) const
{
    // A missing section still throws, through section(); only a missing key gives null.
    return this->section(section).Find(key);
}

const TXmlNode *ConfigFileReader::option(const QString &name) const
{
    // Only the document element's children are searched, with no section check, so a missing
    // option gives null and never throws.
    return m_xml.Root->Find(name);
}

QString ConfigFileReader::value(ConfigSection section, const QString &key) const
{
    const TXmlNode *node = find(section, key);
    if (!node)
        throw ConfigError(
            QStringLiteral("The file \"%1\" has no element %2/%3").arg(m_path, ConfigSectionName(section), key), m_path,
            ConfigSectionName(section) + QLatin1Char('/') + key);
    // The text is returned as the parser holds it; no trimming is done here.
    return node->Text;
}

int ConfigFileReader::integer(ConfigSection section, const QString &key, const QString &text) const
{
    bool ok = false;
    // Surrounding blanks are ignored and only base 10 is accepted. For example, " 12 " gives 12,
    // while "0x0C", "12.0", empty text or a number beyond int's range all fail and throw.
    const int number = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConfigError(QStringLiteral("'%1' is not a valid integer value (%2/%3 in \"%4\")")
                              .arg(text, ConfigSectionName(section), key, m_path),
                          m_path, ConfigSectionName(section) + QLatin1Char('/') + key);
    return number;
}

} // namespace kgw
