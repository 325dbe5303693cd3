// Encrypted sessions, against a server of the test's own that takes nothing else: the connector libraries (query)
// and the connection tests (config check) connect as SSL_MODE asks, and a certificate that does not pass is refused
// with the library's reason and the database named.

#include "ctlprocess.h"
#include "programfolder.h"
#include "tlsserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

class TestCtlTls : public QObject {
    Q_OBJECT

    std::unique_ptr<kgwtest::TlsServer> m_server;

    // Both sections on the TLS server at `address`, with `tls` (elements) in each.
    void writeConfig(const kgwtest::ProgramFolder &folder, const QString &address, const QString &tls) const
    {
        // Writes the plain config with the server's port first, then edits gwconfig.xml as text:
        // address replaces the loopback address, and tls is inserted before each section's closing
        // tag. The patterns match the two-space indent and CRLF line ends of the written file;
        // text that does not match is left as it is.
        folder.writeConfig(QStringLiteral("mysql"), QStringLiteral("mysql"), m_server->port());
        QFile file(folder.filePath(QStringLiteral("gwconfig.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.replace(QStringLiteral("<ADDRESS>127.0.0.1</ADDRESS>"),
                     QStringLiteral("<ADDRESS>%1</ADDRESS>").arg(address));
        for (const char *section : {"KovraConfig", "GatewayConfig"})
            text.replace(QStringLiteral("  </%1>").arg(QLatin1String(section)),
                         QStringLiteral("    %1\r\n  </%2>").arg(tls, QLatin1String(section)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

private slots:
    // One server serves every row, and it must exist before the _data function, which reads its
    // port and CA files.
    void initTestCase() { m_server = std::make_unique<kgwtest::TlsServer>(); }
    void cleanupTestCase() { m_server.reset(); }

    void sessionsAsSslModeAsks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("fault"); // empty: the session opens, encrypted
        QTest::addColumn<bool>("namesTheDatabase");
        const QString ca = m_server->caFile();
        const QString other = m_server->otherCaFile();
        const QString localhost = QStringLiteral("localhost");
        const QString address = QStringLiteral("127.0.0.1");
        const auto elements = [](const QString &mode, const QString &caFile) {
            return QStringLiteral("<SSL_MODE>%1</SSL_MODE><SSL_CA>%2</SSL_CA>").arg(mode, caFile);
        };
        // A relative SSL_CA; the test function copies the server's CA to certs/ca.pem in each
        // program folder.
        QTest::newRow("verify identity, CA in the program folder")
            << localhost << elements(QStringLiteral("VERIFY_IDENTITY"), QStringLiteral("certs/ca.pem")) << QString()
            << false;
        QTest::newRow("verify CA by address")
            << address << elements(QStringLiteral("VERIFY_CA"), ca) << QString() << false;
        // REQUIRED encrypts without checking the certificate, so the session opens with no CA
        // given.
        QTest::newRow("required, no CA") << address << QStringLiteral("<SSL_MODE>REQUIRED</SSL_MODE>") << QString()
                                         << false;
        QTest::newRow("verify identity, CA that did not sign")
            << localhost << elements(QStringLiteral("VERIFY_IDENTITY"), other)
            << QStringLiteral("TLS/SSL error: self-signed certificate in certificate chain") << true;
        // Only the prefix is fixed, so any TLS error text from the library passes.
        QTest::newRow("required with a CA that did not sign")
            << address << elements(QStringLiteral("REQUIRED"), other) << QStringLiteral("TLS/SSL error: ") << true;
        // This is the same CA that passes for localhost, so only the name check can fail.
        QTest::newRow("verify identity, address the certificate does not name")
            << address << elements(QStringLiteral("VERIFY_IDENTITY"), ca)
            << QStringLiteral("TLS/SSL error: Validation of SSL server certificate failed") << true;
        // A missing CA file is reported with its name in quotes, followed by the rest of the
        // message.
        QTest::newRow("CA file missing") << localhost
                                         << elements(QStringLiteral("VERIFY_CA"), QStringLiteral("none.pem"))
                                         << QStringLiteral("none.pem\" for") << true;
        // No TLS elements at all; the server refuses the plain session as an access error, and the
        // database is not named.
        QTest::newRow("no SSL mode: the server refuses")
            << address << QString() << QStringLiteral("Access denied for user 'root'") << false;
        QTest::newRow("disabled: the server refuses")
            << address << elements(QStringLiteral("DISABLED"), ca)
            << QStringLiteral("or the server accepts only encrypted connections: see SSL_MODE") << false;
    }

    void sessionsAsSslModeAsks()
    {
        QFETCH(QString, address);
        QFETCH(QString, tls);
        QFETCH(QString, fault);
        QFETCH(bool, namesTheDatabase);
        // Each row gets its own folder, connectors and copy of the CA, so rows share no config.
        kgwtest::ProgramFolder folder;
        folder.installConnectors();
        QDir(folder.path()).mkpath(QStringLiteral("certs"));
        QVERIFY(QFile::copy(m_server->caFile(), folder.filePath(QStringLiteral("certs/ca.pem"))));
        writeConfig(folder, address, tls);

        const kgwtest::CtlRun query = kgwtest::runKovragwCtl(
            {QStringLiteral("query"), QStringLiteral("gateway"), QStringLiteral("select 41 + 1 as answer")});
        // Both commands run for every row, whether the row expects success or a fault.
        const kgwtest::CtlRun check = kgwtest::runKovragwCtl({QStringLiteral("config"), QStringLiteral("check")});
        if (fault.isEmpty()) {
            QVERIFY2(query.exitCode == 0, qPrintable(query.errText()));
            const QJsonArray rows = QJsonDocument::fromJson(query.out).object().value(QStringLiteral("rows")).toArray();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].toObject().value(QStringLiteral("answer")).toVariant().toInt(), 42);
            QCOMPARE(check.exitCode, 0);
            // Two lines, each reporting an encrypted session; only the TLSv1. prefix is fixed, so
            // any 1.x version passes.
            QCOMPARE(check.outLines().size(), 2);
            for (const QString &line : check.outLines())
                QVERIFY2(line.contains(QStringLiteral(": ok, encrypted with TLSv1.")), qPrintable(line));
            return;
        }
        QCOMPARE(query.exitCode, 1);
        QVERIFY2(query.errText().contains(fault), qPrintable(query.errText()));
        // Host and port as the config holds them, used to check whether the error names the
        // database.
        const QString database =
            QStringLiteral("the gateway database 'mysql' on %1:%2").arg(address).arg(m_server->port());
        // An exact comparison, so rows marked false also fail if the database is named.
        QCOMPARE(query.errText().contains(database), namesTheDatabase);
        QCOMPARE(check.exitCode, 1);
        // value(1) gives an empty string when check printed fewer than two lines, so the test
        // fails instead of reading past the end; the fault is expected on the second line.
        QVERIFY2(check.outLines().value(1).contains(fault), qPrintable(check.outLines().value(1)));
    }
};

QTEST_GUILESS_MAIN(TestCtlTls)
#include "tst_ctl_tls.moc"
