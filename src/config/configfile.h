#pragma once

// gwconfig.xml as the program reads it, the one reader of the file (the configuration store's too): the default file
// and the lookup of a section's key elements and of the options of the document element.

#include "gwconfig.h"
#include "myxml.h"

namespace kgw {

QString ConfigSectionName(ConfigSection section);

// The default document, both sections; only GatewayConfig's DATABASE depends on which section's test wrote it.
QByteArray DefaultConfigBytes(ConfigSection asking);

// Writes the default file at `path` unless one exists. The bytes go to a temporary file in the same folder that is
// then moved into place without replacing anything, so a reader never sees half a file and a file that another
// caller wrote in the meantime is kept.
void WriteDefaultConfigIfMissing(const QString &path, ConfigSection asking);

// The bytes of the file at `path`; a missing file reads as the default file that start-up writes (see
// WriteDefaultConfigFile), and nothing is written for it. Throws ConfigError naming a file that cannot be read.
QByteArray ReadConfigBytes(const QString &path);

// One parse of the file; lookups match section and key names ignoring the case of ASCII letters. A missing section
// or key throws ConfigError naming the file and the element.
class ConfigFileReader {
public:
    explicit ConfigFileReader(const QString &path);
    // Reads `bytes` as if they were the file at `path` (which then only names the file in messages).
    ConfigFileReader(const QString &path, const QByteArray &bytes);

    QString value(ConfigSection section, const QString &key) const;
    // Null when the key element is absent.
    const TXmlNode *find(ConfigSection section, const QString &key) const;
    // Whole numbers; anything else throws a conversion error that names the text, the element and the file.
    int integer(ConfigSection section, const QString &key, const QString &text) const;
    // A child element of the document element (Configuration) other than the sections, such as MAX_ATTEMPTS; null
    // when absent.
    const TXmlNode *option(const QString &name) const;

private:
    const TXmlNode &section(ConfigSection section) const;

    QString m_path;
    TMyXml m_xml;
};

} // namespace kgw
