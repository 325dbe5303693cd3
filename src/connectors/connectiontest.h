#pragma once

// The one connection test: a session opened with a database's settings and closed again, made the same way for
// start-up, the window's status labels, the configuration dialog's Test Connection, the scheduler's retries, the
// passes after an error and config check. It reads the settings and never writes gwconfig.xml.

#include "config/gwconfig.h"

#include <QString>

namespace kgw {

// One connection test: the error (empty when a connection could be opened and closed) and, when it could, how the
// session travelled.
struct ConnectionProbe {
    QString error;
    SessionSecurity security;
};

// Opens and closes a session with these settings (the "tis620" connection character set, a few seconds for a server
// that does not answer): how it travelled, or the client library's message.
ConnectionProbe ProbeConnection(const ConnectionSettings &settings);
// The same with the settings the program connects with for the section. Settings that cannot be read (a password
// file, TLS files) are the error too.
ConnectionProbe ProbeConnection(ConfigSection section);
// The probe's error alone. The two tests below are this without reason.
QString TestConnectionReason(ConfigSection section);

bool TestKovraConnection();
bool TestGatewayConnection();

} // namespace kgw
