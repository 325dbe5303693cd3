#pragma once

// gwconfig.xml as the program connects with it: child elements of KovraConfig and GatewayConfig. Start-up writes the
// default file; everything else only reads it.
// Errors (unreadable file, missing section or key, bad track date) are ConfigError naming the file and the element.

#include <QDate>
#include <QString>

#include <optional>

namespace kgw {

enum class ConfigSection { Kovra, Gateway };

// How a session is encrypted (SSL_MODE). Unset, the element's absence, sets no TLS option at all: the session is
// opened as it always was. Disabled does the same on purpose. Required encrypts without checking the server's
// certificate (unless SSL_CA is given: then it must be signed by that CA); VerifyCa also checks that it is signed by
// SSL_CA; VerifyIdentity also checks that it names the server as ADDRESS names it (signed by SSL_CA or, without one,
// by a CA the system trusts). A session that cannot be opened as asked fails; it is never opened without TLS instead.
enum class SslMode { Unset, Disabled, Required, VerifyCa, VerifyIdentity };

struct TlsSettings {
    SslMode mode = SslMode::Unset;
    // PEM files (SSL_CA, SSL_CERT, SSL_KEY), absolute: a relative name in the file is taken from the program folder.
    // Empty when not given.
    QString ca;
    QString cert;
    QString key;

    bool operator==(const TlsSettings &) const = default;
};

struct ConnectionSettings {
    ConfigSection section = ConfigSection::Kovra; // whose settings, for messages that name the database
    QString address;
    QString user;
    QString password;
    QString database;
    int port = 3306; // from the optional PORT element
    TlsSettings tls;
    QString passwordFile; // the file the password was read from (PASSWORD_FILE), empty when it came from PASSWORD
};

// "DISABLED", "REQUIRED", "VERIFY_CA", "VERIFY_IDENTITY"; empty for Unset.
QString SslModeName(SslMode mode);
// The mode an SSL_MODE text names (any case, blanks around it ignored); an empty text is Unset. Nothing for a text
// that names no mode.
std::optional<SslMode> ParseSslMode(const QString &text);

// The web host name of the maker, written to HOSTNAME by the default file and by the configuration dialog; nothing
// in the program reads it back.
inline QString MakerHostName()
{
    return QStringLiteral("www.zorvik.co.th");
}

// Start-up's first step (the window's, run's, config check's): writes the default gwconfig.xml when there is none, as
// the Kovra connection test at start-up always did (its GatewayConfig DATABASE is "dba0"). Nothing that reads the
// settings ever writes the file. Throws ConfigError naming the file when it cannot be written.
void WriteDefaultConfigFile();

// Reads the section's ADDRESS, USER, PASSWORD (or the file PASSWORD_FILE names, see passwordfile.h), DATABASE and the
// optional PORT, SSL_MODE, SSL_CA, SSL_CERT and SSL_KEY. A missing file reads as the default one and stays missing.
ConnectionSettings ReadConnectionSettings(ConfigSection section);

// The TLS settings that SSL_MODE's `mode` and the texts of SSL_CA, SSL_CERT and SSL_KEY make: relative file names
// are taken from the program folder, and the files count only with a mode that encrypts. Throws ConfigError
// when VERIFY_CA has no CA; `where` names the section in the message.
TlsSettings ResolveTlsSettings(ConfigSection section, SslMode mode, const QString &ca, const QString &cert,
                               const QString &key, const QString &where);

// "Kovra" or "gateway": how messages and outages name the database of a section.
QString DatabaseName(ConfigSection section);

// "the Kovra database 'kovra' on 10.0.0.5:3306": how messages name the database of these settings.
QString DatabaseLabel(const ConnectionSettings &settings);

// The path of gwconfig.xml in the program folder.
QString ConfigFilePath();

// How an open session travels: the TLS protocol and cipher, both empty when it is not encrypted.
struct SessionSecurity {
    QString protocol; // "TLSv1.3"
    QString cipher;   // "TLS_AES_256_GCM_SHA384"

    bool encrypted() const { return !cipher.isEmpty(); }
    // "encrypted with TLSv1.3 (TLS_AES_256_GCM_SHA384)" or "not encrypted".
    QString text() const;
    bool operator==(const SessionSecurity &) const = default;
};

QDate ReadKovraTrackDate();
QDate ReadGatewayTrackDate();

} // namespace kgw
