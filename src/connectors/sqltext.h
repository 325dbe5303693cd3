#pragma once

#include <QString>

namespace kgw {

// The body of a quoted SQL text literal: single quotes and backslashes doubled and a NUL written as \0, so a value can
// never end the quote or the statement.
QString escapeSqlText(const QString &text);

} // namespace kgw
