/*
 * Finds the target table of a select by scanning its text once, left to right. Quoted literals,
 * quoted identifiers and comments are jumped over, and parentheses keep a nesting depth. Each word
 * outside them is read whole, so the first FROM at depth zero is the one taken. The name after it
 * goes through readIdentifier, with a database prefix split off at the dot, and quoted() writes a
 * TableName back as SQL text.
 */
#include "sqltablename.h"

#include "config/error.h"

namespace kgw::plugin {

namespace {

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    // Each backtick inside the name is doubled, so a`b becomes `a``b`.
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

bool isIdentifierChar(QChar c)
{
    // Any code unit from 0x80 up counts, so a name written in non-ASCII letters reads as one word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

[[noreturn]] void unparsable(const QString &sql)
{
    throw Error(QStringLiteral("Cannot tell which table to change from the select text: %1").arg(sql.simplified()));
}

// Reads an identifier (plain or in backticks) at `pos`; advances `pos`. Empty when there is none.
QString readIdentifier(const QString &sql, qsizetype &pos)
{
    if (pos < sql.size() && sql[pos] == QLatin1Char('`')) {
        QString name;
        for (qsizetype i = pos + 1; i < sql.size(); ++i) {
            if (sql[i] != QLatin1Char('`')) {
                name += sql[i];
                continue;
            }
            if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char('`')) {
                name += QLatin1Char('`');
                ++i;
                continue;
            }
            pos = i + 1;
            return name;
        }
        return {}; // unterminated
    }
    const qsizetype start = pos;
    while (pos < sql.size() && isIdentifierChar(sql[pos]))
        ++pos;
    return sql.mid(start, pos - start);
}

void skipBlanks(const QString &sql, qsizetype &pos)
{
    while (pos < sql.size() && sql[pos].isSpace())
        ++pos;
}

} // namespace

QString TableName::quoted() const
{
    return database.isEmpty() ? quoteIdentifier(table)
                              : quoteIdentifier(database) + QLatin1Char('.') + quoteIdentifier(table);
}

TableName tableOfSelect(const QString &sql)
{
    int depth = 0;
    qsizetype pos = 0;
    while (pos < sql.size()) {
        const QChar c = sql[pos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A quoted literal or identifier: skip to its end (a doubled quote or a backslash escapes).
            ++pos;
            while (pos < sql.size() && sql[pos] != c) {
                if (sql[pos] == QLatin1Char('\\') && c != QLatin1Char('`'))
                    ++pos;
                ++pos;
            }
            // Steps over the closing quote; a doubled quote then opens a new literal at once,
            // which is skipped the same way.
            ++pos;
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && sql.mid(pos, 3) == QLatin1String("-- "))) {
            // A line comment runs to the end of its line; with no newline left, the rest of the
            // text is comment and no FROM can follow.
            pos = sql.indexOf(QLatin1Char('\n'), pos);
            if (pos < 0)
                break;
            continue;
        }
        if (c == QLatin1Char('/') && sql.mid(pos, 2) == QLatin1String("/*")) {
            pos = sql.indexOf(QLatin1String("*/"), pos + 2);
            if (pos < 0)
                break;
            pos += 2;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            depth += c == QLatin1Char('(') ? 1 : -1;
            ++pos;
            continue;
        }
        if (!isIdentifierChar(c)) {
            ++pos;
            continue;
        }
        // The word is read whole, so a name such as fromDate is never taken for FROM.
        const QString word = readIdentifier(sql, pos);
        // In SELECT (SELECT b FROM u) FROM t the depth is 1 at the first FROM, so t is the table
        // found.
        if (depth != 0 || word.compare(QLatin1String("from"), Qt::CaseInsensitive) != 0)
            continue;
        skipBlanks(sql, pos);
        TableName name;
        name.table = readIdentifier(sql, pos);
        // For FROM `shop`.orders the first name read is shop; the dot makes it the database and
        // orders the table.
        if (pos < sql.size() && sql[pos] == QLatin1Char('.')) {
            ++pos;
            name.database = name.table;
            name.table = readIdentifier(sql, pos);
        }
        if (name.table.isEmpty())
            unparsable(sql);
        return name;
    }
    unparsable(sql);
}

} // namespace kgw::plugin
