#pragma once

// Single-byte Thai text (Windows code page 874, a superset of TIS-620): the form the data packets (the mapping
// store's among them) keep single-byte text in, and the bytes of an XML document declared in anything but UTF-8.
// One byte stands for one UTF-16 unit either way, so a text's width in bytes is its length.

#include <QByteArray>
#include <QString>

namespace kgw {

// Bytes without a character in the code page decode to U+FFFD.
QString fromCp874(const QByteArray &bytes);
QString fromCp874(const char *data, qsizetype size);
// Characters the code page lacks encode as '?', as the platform's own conversion does; a character beyond the basic
// plane (two UTF-16 units) as "??".
QByteArray toCp874(const QString &text);

} // namespace kgw
