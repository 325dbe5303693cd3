/*
 * Decides how a prepared select is read from its result metadata alone. A statement without a
 * result, any FLOAT column, or no database to check means a cursor. Otherwise the databases of the
 * session and of the columns are asked whether all their tables are InnoDB.
 */
#include "streamchoice.h"

#include "mysqlsession.h"
#include "preparedstatement.h"

#include <QByteArrayList>

#include <mysql.h>

#include <memory>

namespace kgw::plugin {

namespace {

// True when every base table of `databases` is InnoDB; false also when the server cannot say.
bool onlyVersionedTables(MySqlSession &session, const QByteArrayList &databases)
{
    QByteArrayList names;
    for (const QByteArray &database : databases)
        names << session.quoted(database);
    const QByteArray sql = QByteArrayLiteral("select count(*) from information_schema.tables where table_schema in (") +
                           names.join(',') +
                           QByteArrayLiteral(") and table_type = 'BASE TABLE' and (engine is null or engine <> "
                                             "'InnoDB')");
    // An empty optional from numberOf never equals 0, so a count that could not be read counts as
    // unsafe to stream. An engine of NULL counts as not InnoDB too.
    return session.numberOf(sql) == quint64(0);
}

} // namespace

PacketRead packetReadFor(MySqlSession &session, PreparedStatement &select)
{
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(select.handle()),
                                                                      &mysql_free_result);
    if (!metadata)
        return PacketRead::Cursor; // not a select: the cursor's reader says so
    QByteArrayList databases;
    if (!session.database().isEmpty())
        databases << session.database().toUtf8();
    const unsigned count = mysql_num_fields(metadata.get());
    const MYSQL_FIELD *fields = mysql_fetch_fields(metadata.get());
    for (unsigned i = 0; i < count; ++i) {
        if (fields[i].type == MYSQL_TYPE_FLOAT)
            return PacketRead::Cursor;
        // A column computed from an expression carries no database and adds nothing here.
        const QByteArray database(fields[i].db, static_cast<qsizetype>(fields[i].db_length));
        if (!database.isEmpty() && !databases.contains(database))
            databases << database;
    }
    if (databases.isEmpty())
        return PacketRead::Cursor;
    return onlyVersionedTables(session, databases) ? PacketRead::Streamed : PacketRead::Cursor;
}

} // namespace kgw::plugin
