#pragma once

#include "testdb.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kgwtest {

// A MariaDB of the test's own that takes encrypted connections only (require_secure_transport), with certificates
// made by openssl when it starts: a CA, the server's certificate for "localhost" signed by it, and another CA that
// signed nothing of this server. root / 580927 as on the harness server.
class TlsServer {
public:
    // Throws kgw::Error when openssl or the server fails.
    TlsServer();

    int port() const { return m_server->port(); }
    QString caFile() const { return m_files.filePath(QStringLiteral("ca.pem")); }
    QString otherCaFile() const { return m_files.filePath(QStringLiteral("other-ca.pem")); }

private:
    QTemporaryDir m_files;
    std::unique_ptr<PrivateServer> m_server;
};

} // namespace kgwtest
