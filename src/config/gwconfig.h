#pragma once

// gwconfig.xml as the connection tests write and read it: child elements of KovraConfig and GatewayConfig.
// Errors (unreadable file, missing section or key, bad track date) are ConfigError naming the file and the element.

#include <QDate>
#include <QString>

namespace kgw {

struct ConnectionSettings {
    QString address;
    QString user;
    QString password;
    QString database;
    int port = 3306; // from the optional PORT element
};

enum class ConfigSection { Kovra, Gateway };

// The web host name of the maker, written to HOSTNAME by the default file and by the configuration dialog; nothing
// in the program reads it back.
inline QString MakerHostName()
{
    return QStringLiteral("www.zorvik.co.th");
}

// Writes the default file when it is missing (the gateway DATABASE depends on which section asked), then reads the
// section's ADDRESS, USER, PASSWORD, DATABASE and optional PORT.
ConnectionSettings ReadConnectionSettings(ConfigSection section);

// The path of gwconfig.xml in the program folder.
QString ConfigFilePath();

// The connection test of one section with its reason: empty when a connection could be opened and closed,
// otherwise the error (unreadable settings or the server's refusal). The two tests below are this without reason.
QString TestConnectionReason(ConfigSection section);

bool TestKovraConnection();
bool TestGatewayConnection();
QDate ReadKovraTrackDate();
QDate ReadGatewayTrackDate();

} // namespace kgw
