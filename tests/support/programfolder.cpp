/*
 * Gives each test a temporary program folder and points KOVRAGW_HOME at it for the object's life,
 * restoring the earlier value or unsetting it in the destructor. writeConfig creates gwconfig.xml.
 * setConfigurationOption reads and rewrites that file, so it must come after writeConfig or it
 * throws. installConnectors puts symbolic links to the build's libraries into the folder.
 */
#include "programfolder.h"

#include "config/error.h"

#include "testdb.h"

#include <QDir>
#include <QFile>

namespace kgwtest {

ProgramFolder::ProgramFolder()
{
    if (!m_dir.isValid())
        throw kgw::Error("cannot create a temporary program folder");
    // Whether the variable was set is kept apart from its value, because set-but-empty and unset
    // are different states, and the destructor restores the one that held.
    m_hadHome = qEnvironmentVariableIsSet("KOVRAGW_HOME");
    m_previousHome = qgetenv("KOVRAGW_HOME");
    qputenv("KOVRAGW_HOME", QFile::encodeName(m_dir.path()));
}

ProgramFolder::~ProgramFolder()
{
    if (m_hadHome)
        qputenv("KOVRAGW_HOME", m_previousHome);
    else
        qunsetenv("KOVRAGW_HOME");
}

// Builds one section with CRLF line ends: the opening tag, nine indented key lines, then the
// closing tag. Only the database, port and password vary. For example, section("KovraConfig", "k",
// 3307, p) gives "  <KovraConfig>\r\n", then lines such as "    <DATABASE>k</DATABASE>\r\n" and "
// <PORT>3307</PORT>\r\n", then "  </KovraConfig>\r\n". Values are inserted as given.
static QString section(const QString &name, const QString &database, int port, const QString &password)
{
    QString text = QStringLiteral("  <%1>\r\n").arg(name);
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("HOSTNAME"), QStringLiteral("lis.example.org")},
        {QStringLiteral("USER"), QStringLiteral("root")},
        {QStringLiteral("PASSWORD"), password},
        {QStringLiteral("DATABASE"), database},
        {QStringLiteral("TRACKDATE_DD"), QStringLiteral("12")},
        {QStringLiteral("TRACKDATE_MM"), QStringLiteral("03")},
        {QStringLiteral("TRACKDATE_YYYY"), QStringLiteral("2012")},
        {QStringLiteral("PORT"), QString::number(port)},
    };
    for (const auto &[key, value] : keys)
        text += QStringLiteral("    <%1>%2</%1>\r\n").arg(key, value);
    return text + QStringLiteral("  </%1>\r\n").arg(name);
}

void ProgramFolder::writeConfig(const QString &kovraDatabase, const QString &gatewayDatabase, int port,
                                const QString &password) const
{
    // Port 0 means the harness server, so testDbPort can throw here when no server is running.
    if (port == 0)
        port = testDbPort();
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Configuration>\r\n") +
                         section(QStringLiteral("KovraConfig"), kovraDatabase, port, password) +
                         section(QStringLiteral("GatewayConfig"), gatewayDatabase, port, password) +
                         QStringLiteral("</Configuration>\r\n");
    QFile file(filePath(QStringLiteral("gwconfig.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw kgw::Error("cannot write gwconfig.xml in the test's program folder");
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
}

void ProgramFolder::setConfigurationOption(const QString &element, const QString &value) const
{
    QFile file(filePath(QStringLiteral("gwconfig.xml")));
    if (!file.open(QIODevice::ReadOnly))
        throw kgw::Error("cannot read gwconfig.xml in the test's program folder");
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString open = QStringLiteral("<%1>").arg(element);
    const QString close = QStringLiteral("</%1>").arg(element);
    // An element that is already present is cut out from its opening tag through its closing tag,
    // and a fresh one is appended before the root's closing tag. Setting STATUS_PORT twice
    // therefore leaves one element holding the later value.
    if (const qsizetype at = text.indexOf(open); at >= 0)
        text.remove(at, text.indexOf(close, at) + close.size() - at);
    text.replace(QStringLiteral("</Configuration>"),
                 QStringLiteral("  %1%2%3\r\n</Configuration>").arg(open, value, close));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw kgw::Error("cannot write gwconfig.xml in the test's program folder");
    file.write(text.toUtf8());
}

void ProgramFolder::installConnectors(const QString &only) const
{
    const QDir bin(qEnvironmentVariable("KGW_BIN_DIR"));
    const QStringList names = {QStringLiteral("kovracon"), QStringLiteral("extcon"),
                               QStringLiteral("LISEncryptionUtilsLIB")};
    for (const QString &name : names) {
        // An empty `only` links all three libraries.
        if (!only.isEmpty() && name != only)
            continue;
        const QString file = name + QStringLiteral(".so");
        // The old file is removed first because QFile::link returns false when the link name
        // already exists. This lets installConnectors run again on the same folder.
        QFile::remove(filePath(file));
        if (!QFile::link(bin.filePath(file), filePath(file)))
            throw kgw::Error("cannot link " + file.toStdString() + " into the test's program folder");
    }
}

} // namespace kgwtest
