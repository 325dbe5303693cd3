#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdlib>

namespace kgw {

QString programFolder()
{
    // Asked for by every connector call and log line: the folder of an absolute name is worked out once, and the
    // variable is compared as the bytes it holds.
    const char *raw = std::getenv("KOVRAGW_HOME");
    if (raw && *raw) {
        static QMutex mutex;
        static QByteArray named;
        static QString folder;
        const QMutexLocker lock(&mutex);
        if (named != raw) {
            const QString home = QFile::decodeName(raw);
            if (!QDir::isAbsolutePath(home))
                return QDir(home).absolutePath(); // relative to the working folder, which may change
            folder = QDir(home).absolutePath();
            named = raw;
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
