#include "connectors/connectorcall.h"

#include "config/programfolder.h"
#include "connectors/connector_abi.h"
#include "connectors/keptlibraries.h"
#include "connectors/librarylocations.h"

#include <QDir>
#include <QFileInfo>

#include <map>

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

namespace {

// An export found before, for the program folder it was found for: a pass makes thousands of calls, and looking the
// library and the symbol up again for each was a good part of a call's own cost.
struct FoundExport {
    QString folder;
    SharedLibrary *library = nullptr;
    void (*function)() = nullptr;
};

} // namespace

ConnectorCall::ConnectorCall(const ConnectorExport &target) : m_target(target)
{
    thread_local std::map<const ConnectorExport *, FoundExport> found;
    const QString folder = programFolder();
    if (const auto known = found.find(&target); known != found.end() && known->second.folder == folder) {
        m_library = known->second.library;
        m_function = known->second.function;
        return;
    }
    const QString library = QString::fromLatin1(target.library);
    load(library);
    if (m_library)
        m_function = reinterpret_cast<void (*)()>(m_library->symbol(target.exportName));
    if (m_library && !m_function)
        skip(SkipReason::ExportMissing, libraryFileName(library),
             QStringLiteral("%1 has no export %2")
                 .arg(libraryFileName(library), QString::fromLatin1(target.exportName)));
    // Kept libraries stay loaded for good, so what was found stays valid; what was not is looked for again.
    if (m_function)
        found[&target] = {folder, m_library, m_function};
}

void ConnectorCall::load(const QString &baseName)
{
    const QString fileName = libraryFileName(baseName);
    QString error;
    LibraryLocation location;
    // Kept under the name it has in the program folder, wherever it was found. The first copy found is the one meant,
    // even when it fails to load: no later place is tried then.
    m_library = keptLibrary(
        QDir(programFolder()).filePath(fileName),
        [&] {
            location = locateConnectorLibrary(fileName);
            return location.path;
        },
        error);
    if (m_library)
        return;
    if (location.path.isEmpty() && !location.tried.isEmpty())
        skip(SkipReason::LibraryNotLoaded, fileName,
             QStringLiteral("the connector library %1 could not be loaded: not found in %2")
                 .arg(fileName, location.tried.join(QStringLiteral(", "))));
    else
        skip(SkipReason::LibraryNotLoaded, fileName,
             QStringLiteral("the connector library %1 could not be loaded from %2: %3")
                 .arg(fileName, location.path, error));
}

bool ConnectorCall::skippedBy(int status, const QString &reason)
{
    if (status != KGW_STATUS_NOT_CONNECTED && status != KGW_STATUS_UNREACHABLE)
        return false;
    const QString database =
        m_target.database == ConnectorDatabase::Kovra ? QStringLiteral("Kovra") : QStringLiteral("gateway");
    const QString folder = QDir::toNativeSeparators(programFolder());
    // No session could be had: for the caller this is the failed connection test it always was.
    if (status == KGW_STATUS_NOT_CONNECTED)
        skip(SkipReason::ConnectionTestFailed, database,
             QStringLiteral("the connection test of the %1 database failed (gwconfig.xml in %2): %3")
                 .arg(database, folder, reason));
    else
        skip(SkipReason::DatabaseUnreachable, database,
             QStringLiteral("the %1 database stopped answering during the call (gwconfig.xml in %2): %3")
                 .arg(database, folder, reason));
    return true;
}

void ConnectorCall::skip(SkipReason reason, const QString &source, const QString &message)
{
    if (m_skip)
        return; // the first reason is the one that matters
    m_skip = reason;
    m_skipSource = source;
    m_skipMessage = message;
}

void ConnectorCall::raiseSkip() const
{
    throw ConnectorSkipped(*m_skip, m_skipSource, m_skipMessage);
}

void checkExportStatus(int status, const QString &message, const char *exportName)
{
    if (status == 0)
        return;
    if (message.isEmpty())
        throw Error(QLatin1String(exportName) + QStringLiteral(" failed without a message"));
    throw Error(message);
}

} // namespace kgw
