#include "instancelock.h"

#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

namespace kgw {

InstanceLock::InstanceLock() : m_file(std::make_unique<QLockFile>(lockFilePath()))
{
    // Held for as long as the program runs: only a dead holder makes the file stale, never its age.
    m_file->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default; // QLockFile unlocks on destruction

QString InstanceLock::lockFilePath()
{
    return programFilePath(QStringLiteral("kovragw.lock"));
}

// A lock file that names no process (cut short by a power failure, emptied by hand) can never be found stale by
// its holder's death. Read twice, a moment apart so that a holder still writing it is not mistaken for one, it is
// removed and taken.
bool InstanceLock::takeOverDamagedLock()
{
    if (m_file->error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host, application;
    if (m_file->getLockInfo(&pid, &host, &application))
        return false;
    QThread::msleep(500);
    if (m_file->getLockInfo(&pid, &host, &application) || !QFile::exists(lockFilePath()))
        return m_file->tryLock(0);
    QFile::remove(lockFilePath());
    return m_file->tryLock(0);
}

bool InstanceLock::acquire()
{
    if (m_file->isLocked())
        return true;
    if (m_file->tryLock(0) || takeOverDamagedLock()) {
        m_refusal.clear();
        return true;
    }
    const QString path = QDir::toNativeSeparators(lockFilePath());
    qint64 pid = 0;
    QString host, application;
    switch (m_file->error()) {
    case QLockFile::LockFailedError:
        if (m_file->getLockInfo(&pid, &host, &application))
            m_refusal = QStringLiteral("Another KovraGW already runs on the program folder %1: process %2 (%3) on %4 "
                                       "holds %5")
                            .arg(QDir::toNativeSeparators(programFolder()), QString::number(pid),
                                 application.isEmpty() ? QStringLiteral("unknown program") : application, host, path);
        else
            m_refusal = QStringLiteral("Another KovraGW already runs on the program folder %1: %2 is held")
                            .arg(QDir::toNativeSeparators(programFolder()), path);
        break;
    case QLockFile::PermissionError:
        m_refusal = QStringLiteral("Cannot create the lock file %1: permission denied").arg(path);
        break;
    default:
        m_refusal = QStringLiteral("Cannot take the lock file %1").arg(path);
        break;
    }
    return false;
}

} // namespace kgw
