/*
 * Escapes text for use inside a quoted SQL literal.
 */
#include "sqltext.h"

namespace kgw {

QString escapeSqlText(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first, so the backslash of a \0 added later is not doubled again.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    escaped.replace(QChar(0), QStringLiteral("\\0"));
    return escaped;
}

} // namespace kgw
