#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kgw {

QString programFolder()
{
    const QString home = qEnvironmentVariable("KOVRAGW_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return executableFolder();
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Inside a connector library loaded by a host without a QCoreApplication: the kernel knows the executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString programFilePath(const QString &fileName)
{
    return QDir(programFolder()).filePath(fileName);
}

} // namespace kgw
