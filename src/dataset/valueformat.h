#pragma once

// The form field values take in memory, which is the form the data packets give them: what the value conversions
// need of it as well as the packet codecs.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace kgw::packet {

constexpr qint64 kMsPerDay = 86400000;

// Date-times are held as wall-clock values in a QDateTime marked UTC: no time zone lookups while rows load, and no
// daylight-saving adjustments. Callers get local-time QDateTime objects with the same date and time.
inline QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// Canonical decimal text (no leading zeros, '.' separator); empty on malformed input.
QString normalizeDecimal(const QString &text);

// UTF-16 text as the packets hold it, little-endian; a byte order mark at its start is one of its characters.
QString textFromUtf16(const QByteArray &bytes);

} // namespace kgw::packet
