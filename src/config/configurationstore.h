#pragma once

// The connection settings of gwconfig.xml as the configuration dialog edits them. The file holds them in two views:
// the child elements of KovraConfig and GatewayConfig, which the program connects with, and attributes of
// KovraConfig and ExtConfig, the settings store's layout that older installations' dialog kept (and that the main
// window still shows). This store owns both: it shows what the program connects with, and a save changes only what
// the operator changed, in place, so a connection left alone is never rewritten and every other byte of the file
// stays as it was.

#include "error.h"
#include "gwconfig.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace kgw {

// One database's settings as the dialog shows them.
struct ConnectionEntry {
    QString server;
    QString database;
    QString user;
    QString password;
    QDate trackDate;
    int port = 3306; // shown nowhere, used by Test Connection; never written
    // PASSWORD_FILE as the file holds it. While it names a file the password is read from there: `password` stays
    // empty and is never written, neither as an element nor as an attribute.
    QString passwordFile;
    // SSL_MODE, SSL_CA, SSL_CERT and SSL_KEY as the file holds them (child elements only; the settings store's
    // layout has none).
    SslMode sslMode = SslMode::Unset;
    QString sslCa;
    QString sslCert;
    QString sslKey;

    bool operator==(const ConnectionEntry &) const = default;
};

enum class ConnectionField { Server, Database, User, Password, TrackDate, SslMode, SslCa, SslCert, SslKey };

// The settings a connection test of the dialog uses for an entry as it stands: its password from PASSWORD_FILE when
// it names one, its PEM files taken from the program folder when relative. Throws ConfigError when the
// password file or the TLS settings cannot be used.
ConnectionSettings ConnectionSettingsOf(ConfigSection section, const ConnectionEntry &entry);

// A value the store will not write, with the connection and the field it belongs to and why (the message is for the
// operator).
class ConfigValueRefused : public ConfigError {
public:
    ConfigValueRefused(ConfigSection section, ConnectionField field, const QString &message, const QString &file,
                       const QString &element)
        : ConfigError(message, file, element), m_section(section), m_field(field)
    {}
    ConfigSection section() const { return m_section; }
    ConnectionField field() const { return m_field; }

private:
    ConfigSection m_section;
    ConnectionField m_field;
};

class ConfigurationStore {
public:
    // Reads the file (a missing one reads as the default file would). Writes nothing. Throws ConfigError naming the
    // file when it cannot be read.
    explicit ConfigurationStore(const QString &path = ConfigFilePath());

    // What the program connects with: the section's child elements as the program reads them; for an element that
    // is missing, the settings store's attribute, else the default. A track date that does not read as a date shows
    // as 12 March 2013.
    ConnectionEntry entry(ConfigSection section) const;

    // Writes what differs from entry() as read: for a connection whose entry changed, its changed values (and any
    // element the program needs but the file lacks) become its child elements, and all its values become the
    // settings store's attributes; an unchanged connection is not touched. The previous file is kept as ".bak".
    // Returns false when there was nothing to write. Throws ConfigValueRefused for a user name, password or database
    // name with a blank at either end, or any value with a line break or control character; ConfigError
    // naming the file when it cannot be read or written or a value would not read back as given. Nothing is written
    // then. After a save, entry() is what was saved.
    bool save(const ConnectionEntry &kovra, const ConnectionEntry &gateway);

    // Why the file is not well-formed XML, which a save would refuse (the program's own reader, more lenient, still
    // reads its elements); empty when it is.
    const QString &layoutProblem() const { return m_layoutProblem; }

    // The date a track date shows when the file holds none.
    static QDate fallbackTrackDate() { return QDate(2013, 3, 12); }

private:
    QByteArray currentBytes() const;

    QString m_path;
    ConnectionEntry m_kovra;
    ConnectionEntry m_gateway;
    QString m_layoutProblem;
};

} // namespace kgw
