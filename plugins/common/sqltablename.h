#pragma once

// The table that a change packet goes to: the first table named after FROM in the select text that read its rows
// (outside string literals, comments and parenthesised subqueries). Backticks and a database prefix are allowed.

#include <QString>

namespace kgw::plugin {

struct TableName {
    QString database; // empty when the text names none
    QString table;
    QString quoted() const; // `database`.`table`, ready for SQL text
};

// Throws kgw::Error when the text names no table after FROM.
TableName tableOfSelect(const QString &sql);

} // namespace kgw::plugin
