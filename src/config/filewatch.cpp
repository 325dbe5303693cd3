/*
 * Tells whether a file differs from the previous call by comparing its stat result (device, inode,
 * size and nanosecond modification time) with the one kept from before. While the modification
 * time is within two seconds of now, the file's bytes are also read and compared.
 */
#include "filewatch.h"

#include <QFile>

#include <ctime>

namespace kgw {

namespace {

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Comfortably more than the step of file times.
constexpr time_t recentSeconds = 2;

} // namespace

bool FileWatch::changed(const QString &path)
{
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    // A file that is missing both times counts as unchanged, and so does a second call on the same
    // unmodified path.
    bool same = m_seen && path == m_path && exists == m_exists && (!exists || sameFile(info, m_info));

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A modification time ahead of the clock gives a negative difference, so it also counts as
    // recent.
    const bool recent = exists && now.tv_sec - info.st_mtim.tv_sec <= recentSeconds;
    QByteArray bytes;
    if (recent) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // An open that fails leaves bytes empty, so a readable file that becomes unreadable reads
        // as changed.
        same = same && bytes == m_bytes;
    }

    // The state is replaced on every call, so each answer compares against the call just before.
    m_seen = true;
    m_path = path;
    m_exists = exists;
    m_info = info;
    m_bytes = bytes;
    return !same;
}

} // namespace kgw
