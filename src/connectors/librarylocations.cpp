/*
 * Builds the list of places a connector library file may lie and picks the first that exists,
 * keeping the whole list so a caller can name every place tried.
 */
#include "connectors/librarylocations.h"

#include "config/programfolder.h"

#include <QDir>
#include <QFileInfo>

namespace kgw {

QStringList connectorLibraryCandidates(const QString &fileName)
{
    const QDir executable(executableFolder());
    const QStringList folders = {programFolder(), executable.filePath(QStringLiteral("../lib/kovragw")),
                                 executable.path()};
    QStringList candidates;
    for (const QString &folder : folders) {
        // cleanPath folds ".." away, so the same folder reached two ways is listed once.
        const QString path = QDir::cleanPath(QDir(folder).filePath(fileName));
        if (!candidates.contains(path))
            candidates << path;
    }
    return candidates;
}

LibraryLocation locateConnectorLibrary(const QString &fileName)
{
    LibraryLocation location;
    location.tried = connectorLibraryCandidates(fileName);
    for (const QString &path : location.tried) {
        if (QFileInfo::exists(path)) {
            location.path = path;
            break;
        }
    }
    return location;
}

} // namespace kgw
