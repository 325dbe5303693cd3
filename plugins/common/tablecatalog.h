#pragma once

// What a change packet needs to know of the table it writes: the columns with their types and key flags. A session
// reads a table's description once and keeps it for the writes after. A description cannot go stale unseen for
// long: a select whose result shows a column of a described table with another type, or one the description lacks,
// drops that description (the rows a packet changes were read by such a select), and so does a write that fails.

#include "sqltablename.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <map>

struct st_mysql_field;

namespace kgw::plugin {

class MySqlSession;

struct TableColumn {
    QString name;
    QString quotedName; // as an identifier in SQL text: `name`
    int mysqlType = 0;  // enum_field_types
    bool binary = false;
    bool blob = false;
    bool key = false;
    // Digits after the point that the column keeps: a DECIMAL's scale, the fractional seconds of a DATETIME,
    // TIMESTAMP or TIME; 31 for a FLOAT or DOUBLE without a declared scale.
    int decimals = 0;
};

class TableCatalog {
public:
    explicit TableCatalog(MySqlSession &session);

    // The columns of `table`, read from the server unless known. Throws MySqlError when the table cannot be read.
    const QList<TableColumn> &columns(const TableName &table);
    // The positions of the columns among columns(table), by their names in lower case.
    const QHash<QString, int> &columnIndexes(const TableName &table);
    // Whether the table's engine can roll back (InnoDB can; MyISAM, Aria and MEMORY cannot), read once like the
    // columns. A table the server's catalog does not list counts as one that can.
    bool rollsBack(const TableName &table);
    void forget(const TableName &table);
    // Drops the descriptions that the columns of a select's result contradict. `signature` (resultSignature) tells
    // a result checked before with the descriptions as they are now, which is not checked again.
    void check(const QByteArray &signature, const st_mysql_field *fields, unsigned count);
    // What a result's columns are: where they come from and what they hold.
    static QByteArray resultSignature(const st_mysql_field *fields, unsigned count);

private:
    QString keyOf(const TableName &table) const;

    MySqlSession &m_session;
    std::map<QString, QList<TableColumn>> m_tables;         // by "database.table"
    std::map<QString, QHash<QString, int>> m_columnIndexes; // by "database.table": lower-case name -> position
    std::map<QString, bool> m_rollsBack;                    // by "database.table"
    // The column signatures of results found to agree with the descriptions as they are now; forgotten whenever a
    // description goes. A pass reads the same few selects again and again.
    QSet<QByteArray> m_agreed;
};

} // namespace kgw::plugin
