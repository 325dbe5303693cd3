#include "resultpacket.h"

#include "resultrows.h"
#include "tablecatalog.h"

#include <mysql.h>

namespace kgw::plugin {

QByteArray selectToPacket(MySqlSession &session, const QString &sql)
{
    // A statement is sent on its own: a closing semicolon, harmless in a client's editor, would be an error.
    QString statementText = sql.trimmed();
    while (statementText.endsWith(QLatin1Char(';')))
        statementText = statementText.chopped(1).trimmed();
    const QByteArray text = statementText.toUtf8();

    // The text protocol is the lighter exchange for the server and for us. A result with a FLOAT column is read again
    // over the binary protocol; selects have no effect of their own, so running one twice changes nothing.
    ClientDataSet dataSet;
    if (!readTextResult(session, text, dataSet))
        readBinaryResult(session, text, dataSet);
    dataSet.MergeChangeLog(); // rows as read from the database, not as inserts
    return dataSet.GetData();
}

void noRowsToCarry()
{
    throw std::runtime_error("The statement returns no rows to put in a data packet");
}

void valueError(const ColumnType &type, const QString &what)
{
    throw std::runtime_error(QStringLiteral("Column '%1' holds %2, which the data packet cannot carry")
                                 .arg(type.field.name, what)
                                 .toStdString());
}

QList<ColumnType> defineColumns(MySqlSession &session, const MYSQL_FIELD *fields, unsigned count, ClientDataSet &into)
{
    session.tables().check(fields, count);
    QList<ColumnType> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        columns.append(columnTypeOf(fields[i]));
        into.FieldDefs().append(columns.last().field);
    }
    into.CreateDataSet();
    return columns;
}

} // namespace kgw::plugin
