#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace kgw {

QString programFolder()
{
    const QString home = qEnvironmentVariable("KOVRAGW_HOME");
    if (!home.isEmpty()) {
        // Asked for by every connector call and log line: the folder of an absolute name is worked out once.
        if (!QDir::isAbsolutePath(home))
            return QDir(home).absolutePath();
        static QMutex mutex;
        static QString named, folder;
        const QMutexLocker lock(&mutex);
        if (home != named) {
            folder = QDir(home).absolutePath();
            named = home;
        }
        return folder;
    }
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
