#pragma once

#include <QByteArray>
#include <QString>

// Single-byte Thai text (Windows code page 874, a superset of TIS-620) as the packets store it.
namespace kgw {

// Bytes without a character in the code page decode to U+FFFD.
QString fromCp874(const QByteArray &bytes);
QString fromCp874(const char *data, qsizetype size);
// Characters the code page lacks encode as '?', as the platform's own conversion does.
QByteArray toCp874(const QString &text);

} // namespace kgw
