/*
 * Makes a throwaway set of certificates with the openssl command line and starts a private
 * database server that takes only encrypted sessions with them. The constructor keeps a fixed
 * order: two self-signed CAs, a key and signing request for the server, an extensions file, then
 * the server certificate signed by the first CA, and only then the PrivateServer, given the files
 * by absolute path inside the temporary folder. The second CA signs nothing, so a client trusting
 * it fails verification. Any openssl failure throws kgw::Error before a server exists.
 */
#include "tlsserver.h"

#include "config/error.h"

#include <QFile>
#include <QProcess>

namespace kgwtest {

namespace {

// Relative file names in `args` resolve against `folder`; a run longer than a minute, a crash or a
// non-zero exit throws, and the message carries the arguments and openssl's stderr so the failing
// step is named.
void openssl(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw kgw::Error("openssl " + args.join(QLatin1Char(' ')).toStdString() +
                         " failed: " + process.readAllStandardError().toStdString());
}

// A self-signed CA certificate and its key.
void makeCa(const QString &folder, const QString &name, const QString &subject)
{
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase; the key
    // and certificate land as `name`.key and `name`.pem in `folder`.
    openssl(folder, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-subj"), subject, QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                     QStringLiteral("-out"), name + QStringLiteral(".pem")});
}

} // namespace

TlsServer::TlsServer()
{
    // m_files is declared before m_server, so the server is destroyed first and the folder with
    // its certificates is removed after it.
    if (!m_files.isValid())
        throw kgw::Error("cannot create a folder for the certificates");
    const QString folder = m_files.path();
    makeCa(folder, QStringLiteral("ca"), QStringLiteral("/CN=KovraGW test CA"));
    makeCa(folder, QStringLiteral("other-ca"), QStringLiteral("/CN=KovraGW other CA"));
    // The server's certificate names "localhost" only: a session to 127.0.0.1 finds the CA right but not the name.
    openssl(folder,
            {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
             QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr")});
    // The signing step reads this file through -extfile, which puts localhost into subjectAltName,
    // the name that identity checks compare against.
    QFile extensions(m_files.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=DNS:localhost\n") < 0)
        throw kgw::Error("cannot write the certificate's extensions");
    extensions.close();
    // -CAcreateserial makes the CA's serial file in the folder, since none exists on a first
    // signing.
    openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                     QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")});
    // These options go to mariadbd; require-secure-transport makes it turn away any session that
    // is not encrypted.
    m_server = std::make_unique<PrivateServer>(QStringList{
        QStringLiteral("--require-secure-transport=ON"),
        QStringLiteral("--ssl-ca=") + m_files.filePath(QStringLiteral("ca.pem")),
        QStringLiteral("--ssl-cert=") + m_files.filePath(QStringLiteral("server.pem")),
        QStringLiteral("--ssl-key=") + m_files.filePath(QStringLiteral("server.key")),
    });
}

} // namespace kgwtest
