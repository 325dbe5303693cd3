#include "serials.h"

#include "preparedstatement.h"

#include <mysql.h>

namespace kgw::plugin {

qint64 drawSerial(MySqlSession &session, const QString &name)
{
    if (name.trimmed().isEmpty())
        throw std::runtime_error("A serial needs a name");
    session.exec(QByteArrayLiteral("CREATE TABLE IF NOT EXISTS serial ("
                                   "name VARCHAR(150) NOT NULL PRIMARY KEY, serial_no INT NOT NULL DEFAULT 0)"));
    // The row lock of the upsert serialises concurrent callers; LAST_INSERT_ID(expr) hands this session's value
    // back without a second read that another caller could overtake.
    PreparedStatement draw(session,
                           QByteArrayLiteral("INSERT INTO serial (name, serial_no) VALUES (?, LAST_INSERT_ID(1)) "
                                             "ON DUPLICATE KEY UPDATE serial_no = LAST_INSERT_ID(serial_no + 1)"));
    Parameters parameters;
    parameters.addText(name);
    draw.execute(parameters);
    return static_cast<qint64>(mysql_stmt_insert_id(draw.handle()));
}

} // namespace kgw::plugin
