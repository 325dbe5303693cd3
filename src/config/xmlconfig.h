#pragma once

// A section/key settings store in an XML file, in the manner of an INI file: a section is a child element of the
// document element (found by its exact name), a key is an attribute of it. The file is changed in place
// (XmlTextEdit): a save rewrites only the attributes that changed, so the connection tests' elements in gwconfig.xml,
// and everything else in the file, survive it byte for byte. Errors (unreadable or unparsable file at creation,
// failed save, a non-integer read as integer) are ConfigError naming the file.

#include "xmltextedit.h"

#include <QString>

#include <optional>

namespace kgw {

class TXMLConfig {
public:
    // Loads FileName when it exists; otherwise starts a document with the element Configuration. Writes nothing.
    explicit TXMLConfig(const QString &FileName);
    // The file beside the executable, named after it with "_cfg.xml" in place of its extension.
    TXMLConfig();
    // Saves pending changes; a failure here is only logged, so call Save() to see it.
    ~TXMLConfig();
    TXMLConfig(const TXMLConfig &) = delete;
    TXMLConfig &operator=(const TXMLConfig &) = delete;

    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // Does nothing when the stored value is already Value (so an empty text is never written for a missing key).
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    void WriteInteger(const QString &Section, const QString &Key, int Value);
    // True when the lowest eight bits of the stored integer are not all zero.
    bool ReadBoolean(const QString &Section, const QString &Key, bool Default) const;
    void WriteBoolean(const QString &Section, const QString &Key, bool Value);

    // When something changed: keeps the file as it is on disk as FileName + ".bak" (if Backup), then writes the
    // document through a temporary file that replaces the file whole. Both get mode 0600 (SaveConfigFile); a backup
    // that cannot be made stops the save.
    void Save();

    bool Backup() const { return FBackup; }
    void SetBackup(bool backup) { FBackup = backup; }
    bool Modified() const { return FModified; }
    QString FileName() const { return FFileName; }
    static QString Version() { return QStringLiteral("1.00"); }

private:
    void load();

    bool FModified = false;
    QString FFileName;
    std::optional<XmlTextEdit> FXMLDoc;
    bool FBackup = true;
};

} // namespace kgw
