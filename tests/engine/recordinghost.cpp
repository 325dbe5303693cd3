/*
 * Records every host update as a prefixed text in one ordered list. Pane lines, progress numbers,
 * trim counts and the stamp check are kept in separate fields for direct checks. Writers may run
 * on the worker's thread, so every method takes the same mutex, and readers return copies.
 */
#include "recordinghost.h"

#include <QMutexLocker>
#include <QRegularExpression>

namespace kgwtest {

using kgw::LogPane;

RecordingHost::RecordingHost()
{
    FConnectionReady = true;
}

void RecordingHost::record(const QString &update)
{
    QMutexLocker lock(&m_mutex);
    m_updates << update;
}

void RecordingHost::logLine(LogPane pane, const QString &line)
{
    // The stamp "[dd-mm-yyyy hh:mm:ss]" is 21 characters: a bracket, 10 for the date, a space, 8
    // for the time and a bracket. mid(21) therefore keeps what follows, leading space included.
    // The cut is made whether or not the stamp matched; a mismatch only sets m_badStamp.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\]"));
    const QString message = line.mid(21);
    {
        QMutexLocker lock(&m_mutex);
        if (!stamp.match(line).hasMatch())
            m_badStamp = true;
        (pane == LogPane::Error ? m_errors : m_process) << message;
        m_updates << (pane == LogPane::Error ? QStringLiteral("error:") : QStringLiteral("process:")) + message;
    }
    // The callback runs after the lock is released, so it can call the reader methods without
    // blocking on the non-recursive mutex.
    if (onLog)
        onLog(pane, message);
}

void RecordingHost::setProgressMinimum(int value)
{
    record(QStringLiteral("min:%1").arg(value));
}

void RecordingHost::setProgressMaximum(int value)
{
    // Takes the lock directly rather than through record() so that the stored maximum and its
    // update text change together.
    QMutexLocker lock(&m_mutex);
    m_maximum = value;
    m_updates << QStringLiteral("max:%1").arg(value);
}

void RecordingHost::setProgressPosition(int value)
{
    QMutexLocker lock(&m_mutex);
    m_position = value;
    m_updates << QStringLiteral("position:%1").arg(value);
}

void RecordingHost::stepProgress()
{
    QMutexLocker lock(&m_mutex);
    // Steps add to the stored position, so a later read counts the steps taken since the last
    // setProgressPosition.
    ++m_position;
    m_updates << QStringLiteral("step");
}

void RecordingHost::setStatusText(const QString &text)
{
    record(QStringLiteral("status:") + text);
}

void RecordingHost::setTablesInfo(const QString &text)
{
    record(QStringLiteral("tables:") + text);
}

void RecordingHost::setRecordInfo(const QString &text)
{
    record(QStringLiteral("record:") + text);
    // record() has already released the lock here, so the callback may use the readers.
    if (onRecordInfo)
        onRecordInfo(text);
}

void RecordingHost::setWorkCaption(const QString &text)
{
    record(QStringLiteral("caption:") + text);
}

void RecordingHost::trimLogPanes()
{
    QMutexLocker lock(&m_mutex);
    ++m_trims;
    m_updates << QStringLiteral("trim");
}

QStringList RecordingHost::processLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_process;
}

QStringList RecordingHost::errorLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_errors;
}

QStringList RecordingHost::updates() const
{
    QMutexLocker lock(&m_mutex);
    return m_updates;
}

int RecordingHost::progressPosition() const
{
    QMutexLocker lock(&m_mutex);
    return m_position;
}

int RecordingHost::progressMaximum() const
{
    QMutexLocker lock(&m_mutex);
    return m_maximum;
}

int RecordingHost::trims() const
{
    QMutexLocker lock(&m_mutex);
    return m_trims;
}

bool RecordingHost::badStampSeen() const
{
    QMutexLocker lock(&m_mutex);
    return m_badStamp;
}

} // namespace kgwtest
