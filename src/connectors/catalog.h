#pragma once

// What a database's own catalog (information_schema) says about its tables, asked through its connector library: the
// one place that lists a table's columns (for the fields editor and the mapping check) and tells whether it rolls
// back (for the passes and the mapping check). Each table is asked about once, for as long as the object lives. A
// name given as database.table is looked for in that database, any other in the connection's own; a failed call
// raises as the connector's selects do.

#include "config/gwconfig.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kgw {

// One column as information_schema describes it.
struct CatalogColumn {
    QString name;
    QString type;            // data_type, lower case ("int")
    QString columnType;      // column_type ("int(10) unsigned")
    qint64 maxChars = -1;    // text columns; -1 when the catalog gives none
    int precision = 0;       // numeric_precision
    int scale = 0;           // numeric_scale
    int fractions = 0;       // datetime_precision
    QString charset;         // character_set_name, lower case
    bool primaryKey = false; // a column of the primary key
};

// A table's storage engine; an empty engine is a view.
struct CatalogTable {
    QString engine;
    bool rollsBack = false; // its engine has transactions
};

class Catalog {
public:
    explicit Catalog(ConfigSection database) : m_database(database) {}

    // The columns of the table in their order; empty when the database has no such table.
    const QList<CatalogColumn> &columns(const QString &table);
    // The table's engine; none when the catalog does not list the table.
    const std::optional<CatalogTable> &table(const QString &table);

private:
    QByteArray ask(const QString &sql) const;

    ConfigSection m_database;
    QHash<QString, QList<CatalogColumn>> m_columns;
    QHash<QString, std::optional<CatalogTable>> m_tables;
};

} // namespace kgw
