#pragma once

// What a change packet needs to know of the table it writes: the columns with their types and key flags. A session
// reads a table's description once and keeps it for the writes after. A description cannot go stale unseen for
// long: a select whose result shows a column of a described table with another type, or one the description lacks,
// drops that description (the rows a packet changes were read by such a select), and so does a write that fails.

#include "sqltablename.h"

#include <QList>
#include <QString>

#include <map>

struct st_mysql_field;

namespace kgw::plugin {

class MySqlSession;

struct TableColumn {
    QString name;
    int mysqlType = 0; // enum_field_types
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
    // Whether the table's engine can roll back (InnoDB can; MyISAM, Aria and MEMORY cannot), read once like the
    // columns. A table the server's catalog does not list counts as one that can.
    bool rollsBack(const TableName &table);
    void forget(const TableName &table);
    // Drops the descriptions that the columns of a select's result contradict.
    void check(const st_mysql_field *fields, unsigned count);

private:
    QString keyOf(const TableName &table) const;

    MySqlSession &m_session;
    std::map<QString, QList<TableColumn>> m_tables; // by "database.table"
    std::map<QString, bool> m_rollsBack;            // by "database.table"
};

} // namespace kgw::plugin
