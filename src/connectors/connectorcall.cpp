#include "connectors/connectorcall.h"

#include "config/gwconfig.h"
#include "config/programfolder.h"
#include "connectors/librarylocations.h"

#include <QDir>
#include <QFileInfo>

namespace kgw {

static QString libraryFileName(const QString &baseName)
{
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return baseName + QStringLiteral(".dylib");
#else
    return baseName + QStringLiteral(".so");
#endif
}

ConnectorCall::ConnectorCall(const ConnectorExport &target)
{
    const QString library = QString::fromLatin1(target.library);
    load(library);
    if (m_library.isOpen())
        m_function = reinterpret_cast<void (*)()>(m_library.symbol(target.exportName));
    if (m_library.isOpen() && !m_function)
        skip(SkipReason::ExportMissing, QStringLiteral("%1 has no export %2")
                                            .arg(libraryFileName(library), QString::fromLatin1(target.exportName)));
    // The test runs even when the library is missing: it also writes the default gwconfig.xml on a first start.
    const bool kovra = target.database == ConnectorDatabase::Kovra;
    const QString refusal = TestConnectionReason(kovra ? ConfigSection::Kovra : ConfigSection::Gateway);
    if (!refusal.isEmpty())
        skip(SkipReason::ConnectionTestFailed,
             QStringLiteral("the connection test of the %1 database failed (gwconfig.xml in %2): %3")
                 .arg(kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway"),
                      QDir::toNativeSeparators(programFolder()), refusal));
}

ConnectorCall::~ConnectorCall() = default; // the library closes with m_library

void ConnectorCall::load(const QString &baseName)
{
    const QString fileName = libraryFileName(baseName);
    // The first copy found is the one meant, even when it fails to load: no later place is tried then.
    const LibraryLocation location = locateConnectorLibrary(fileName);
    if (location.path.isEmpty())
        skip(SkipReason::LibraryNotLoaded,
             QStringLiteral("the connector library %1 could not be loaded: not found in %2")
                 .arg(fileName, location.tried.join(QStringLiteral(", "))));
    else if (!m_library.open(location.path))
        skip(SkipReason::LibraryNotLoaded, QStringLiteral("the connector library %1 could not be loaded from %2: %3")
                                               .arg(fileName, location.path, m_library.errorString()));
}

void ConnectorCall::skip(SkipReason reason, const QString &message)
{
    if (m_skip)
        return; // the first reason is the one that matters
    m_skip = reason;
    m_skipMessage = message;
}

void ConnectorCall::raiseSkip() const
{
    throw ConnectorSkipped(*m_skip, m_skipMessage);
}

void checkExportStatus(int status, const QString &message, const char *exportName)
{
    if (status == 0)
        return;
    if (message.isEmpty())
        throw std::runtime_error(std::string(exportName) + " failed without a message");
    throw std::runtime_error(message.toStdString());
}

} // namespace kgw
