#include "serials.h"

#include "config/error.h"
#include "preparedstatement.h"
#include "statementcache.h"

#include <mysql.h>

namespace kgw::plugin {

qint64 drawSerial(MySqlSession &session, const QString &name)
{
    if (name.trimmed().isEmpty())
        throw Error("A serial needs a name");
    // The row lock of the upsert serialises concurrent callers; LAST_INSERT_ID(expr) hands this session's value
    // back without a second read that another caller could overtake.
    const QByteArray drawSql = QByteArrayLiteral("INSERT INTO serial (name, serial_no) VALUES (?, LAST_INSERT_ID(1)) "
                                                 "ON DUPLICATE KEY UPDATE serial_no = LAST_INSERT_ID(serial_no + 1)");
    StatementCache &statements = session.statements();
    // The table is made sure of once per session, before its first draw, and again after a draw that failed; never
    // inside a transaction held open for an event, which a CREATE TABLE would commit half-way.
    if (!statements.holds(drawSql) && !session.holdsTransaction())
        session.exec(QByteArrayLiteral("CREATE TABLE IF NOT EXISTS serial ("
                                       "name VARCHAR(150) NOT NULL PRIMARY KEY, serial_no INT NOT NULL DEFAULT 0)"));
    try {
        PreparedStatement &draw = statements.statement(drawSql);
        Parameters parameters;
        parameters.addText(name);
        draw.execute(parameters);
        return static_cast<qint64>(mysql_stmt_insert_id(draw.handle()));
    } catch (const std::exception &) {
        statements.forget(drawSql);
        throw;
    }
}

} // namespace kgw::plugin
