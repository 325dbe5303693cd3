/*
 * Hand-written counterparts of the gateway passes, using plain Connector/C with one text-protocol
 * connection per database, so the benchmark has a floor to compare each pass against. forwardFloor
 * copies pending lab_lis_track events and their orders from the kovra database to the gateway.
 * writeBackFloor carries gateway results back into kovra, with screening values and a log row.
 * initFloor bulk-copies lab_items in batches of 1000, and refreshFloor sends only the items in
 * each batch that differ. Each function opens its own two Connection objects, which close when it
 * returns, and any failing statement throws std::runtime_error through Connection::fail.
 */
#include "floor.h"

#include "passworlds.h"
#include "testdb.h"

#include <mysql.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kgwbench {

namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// One persistent connection, text protocol: what a careful hand-written program would use.
class Connection {
public:
    // The character set must be set before mysql_real_connect for it to apply to the session. A
    // failed connect throws with the server's message.
    explicit Connection(const QString &database)
    {
        m_mysql = mysql_init(nullptr);
        mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const QByteArray name = database.toUtf8();
        if (!mysql_real_connect(m_mysql, "127.0.0.1", "root", "580927", name.constData(),
                                unsigned(kgwtest::testDbPort()), nullptr, 0))
            fail("connect");
    }
    ~Connection() { mysql_close(m_mysql); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The length is passed explicitly, so the statement is not measured with strlen. A select run
    // through exec leaves its result pending, and the caller must fetch it with mysql_store_result
    // or mysql_use_result before the next statement.
    void exec(const std::string &sql)
    {
        if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0)
            fail(sql);
    }

    // A null result is treated as failure, so this is only for statements that return a result
    // set. The whole result is read into client memory before any row is returned.
    std::vector<Row> rows(const std::string &sql)
    {
        exec(sql);
        std::vector<Row> result;
        MYSQL_RES *res = mysql_store_result(m_mysql);
        if (!res)
            fail(sql);
        const unsigned columns = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // Lengths keep each value whole rather than cut at a NUL. A NULL column stays an empty
            // optional, so literal later turns it back into NULL.
            const unsigned long *lengths = mysql_fetch_lengths(res);
            Row values(columns);
            for (unsigned i = 0; i < columns; ++i) {
                if (row[i])
                    values[i] = std::string(row[i], lengths[i]);
            }
            result.push_back(std::move(values));
        }
        mysql_free_result(res);
        return result;
    }

    // A value as an SQL literal.
    std::string literal(const Value &value)
    {
        // NULL is returned unquoted so it stays SQL NULL rather than the text 'NULL'.
        if (!value)
            return "NULL";
        // 2n+1 bytes is the most mysql_real_escape_string can write for n input bytes. The string
        // is then shrunk to the length it returns, so O'Neil becomes 'O\'Neil'.
        std::string escaped(value->size() * 2 + 1, '\0');
        escaped.resize(mysql_real_escape_string(m_mysql, escaped.data(), value->data(), value->size()));
        return '\'' + escaped + '\'';
    }

    MYSQL *handle() { return m_mysql; }

    // Only the first 200 characters of the statement go into the message, which keeps multi-row
    // inserts readable.
    [[noreturn]] void fail(const std::string &what)
    {
        throw std::runtime_error("floor: " + std::string(mysql_error(m_mysql)) + " in: " + what.substr(0, 200));
    }

private:
    MYSQL *m_mysql = nullptr;
};

// The separator goes only between parts, so {"1","2"} with "," gives "1,2" and an empty vector
// gives an empty string.
std::string joined(const std::vector<std::string> &parts, const char *separator)
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Copies the master rows of `codes` (SQL literals) that the gateway lacks: one lookup, and a read and an insert only
// for what is missing.
void copyMissing(Connection &kovra, Connection &gateway, const std::string &table, const std::string &key,
                 const std::string &columns, const std::vector<std::string> &codes)
{
    // The codes are already SQL literals, so they go straight into the IN list.
    const std::string in = " where " + key + " in (" + joined(codes, ",") + ")";
    std::set<std::string> present;
    for (const Row &row : gateway.rows("select " + key + " from " + table + in))
        present.insert(gateway.literal(row[0]));
    std::vector<std::string> missing;
    for (const std::string &code : codes) {
        if (!present.count(code))
            missing.push_back(code);
    }
    // When every code is already present, the copy costs the single lookup and nothing else.
    if (missing.empty())
        return;
    std::vector<std::string> values;
    for (const Row &row :
         kovra.rows("select " + columns + " from " + table + " where " + key + " in (" + joined(missing, ",") + ")")) {
        std::vector<std::string> literals;
        for (const Value &value : row)
            literals.push_back(kovra.literal(value));
        values.push_back('(' + joined(literals, ",") + ')');
    }
    // The read may find none of the missing codes in kovra, and then no insert is sent.
    if (!values.empty())
        gateway.exec("insert into " + table + " values " + joined(values, ","));
}

} // namespace

void forwardFloor(const QString &kovraDatabase, const QString &gatewayDatabase)
{
    Connection kovra(kovraDatabase);
    Connection gateway(gatewayDatabase);
    // The result is discarded; the read counts only as part of the measured work.
    kovra.rows("select hospitalcode from opdconfig");
    // Events with flag 0 or NULL are pending, and they are taken in id order.
    const std::vector<Row> pending = kovra.rows("select * from lab_lis_track where gateway_flag=0 or gateway_flag is "
                                                "null order by lab_lis_track_id");
    for (const Row &event : pending) {
        const std::string id = *event[0];
        // The order number is normalised through stoll, so 0042 becomes 42, and a non-numeric
        // value throws std::invalid_argument.
        const std::string number = std::to_string(std::stoll(*event[1]));
        // at(0) throws std::out_of_range when the event's lab_head row is missing.
        const Row head = kovra.rows("select * from lab_head where lab_order_number=" + number).at(0);
        const std::vector<Row> orders = kovra.rows("select * from lab_order where lab_order_number=" + number);
        // lab_order_number, vn, hn, order_date, order_time, doctor_code, form_name, receive_status, report_date,
        // confirm_report; the ORDER-ENTRY track values: lis_status NEW, receive_flag 0, no cancel time.
        gateway.exec("insert into lab_head (lab_order_number, vn, hn, order_date, order_time, doctor_code, form_name, "
                     "lis_status, receive_flag, cancel_datetime, report_date, confirm_report) values (" +
                     number + "," + kovra.literal(head[1]) + "," + kovra.literal(head[2]) + "," +
                     kovra.literal(head[3]) + "," + kovra.literal(head[4]) + "," + kovra.literal(head[5]) + "," +
                     kovra.literal(head[6]) + ",'NEW',0,NULL," + kovra.literal(head[8]) + "," + kovra.literal(head[9]) +
                     ")");
        std::vector<std::string> rows;
        std::vector<std::string> itemCodes;
        for (const Row &order : orders) {
            // The code is inserted unquoted as an integer. The kovra columns are swapped on
            // purpose by the target list: order[3] fills confirm and order[2] fills
            // lab_order_result.
            rows.push_back("(" + number + "," + *order[1] + "," + kovra.literal(order[3]) + "," +
                           kovra.literal(order[2]) + ",'ORDERED')");
            itemCodes.push_back(kovra.literal(order[1]));
        }
        gateway.exec("insert into lab_order (lab_order_number, lab_items_code, confirm, lab_order_result, "
                     "lis_order_status) values " +
                     joined(rows, ","));
        // The head's doctor_code (column 5) decides which doctor row must exist on the gateway.
        copyMissing(kovra, gateway, "doctor", "code", "code, name, licenseno", {kovra.literal(head[5])});
        copyMissing(kovra, gateway, "lab_items", "lab_items_code",
                    "lab_items_code, lab_items_name, lab_items_unit, lab_items_group", itemCodes);
        // The event keeps its kovra id on the gateway and is marked '1' there as copied.
        gateway.exec("insert into lab_lis_track (lab_lis_track_id, lab_order_number, lab_lis_track_type, "
                     "lab_lis_track_datetime, gateway_flag) values (" +
                     id + "," + number + "," + kovra.literal(event[2]) + "," + kovra.literal(event[3]) + ",'1')");
        // The source flag is set last, so an event whose copy threw stays pending in kovra.
        kovra.exec("update lab_lis_track set gateway_flag='1' where lab_lis_track_id=" + id);
    }
}

void writeBackFloor(const QString &kovraDatabase, const QString &gatewayDatabase)
{
    Connection kovra(kovraDatabase);
    Connection gateway(gatewayDatabase);
    // sys_lab_code_id -> opdscreen column, for the codes the world uses
    const std::map<std::string, std::string> screeningColumns = {
        {"1", "bun"}, {"2", "fbs"}, {"3", "creatinine"}, {"4", "cholesterol"}, {"17", "hba1c"}};
    // Every value of every row is wrapped in v tags, with NULL as empty text, so a row (1, NULL)
    // gives <v>1</v><v></v>.
    const auto imageOf = [](const std::vector<Row> &rows) {
        std::string image;
        for (const Row &row : rows) {
            for (const Value &value : row)
                image += "<v>" + value.value_or("") + "</v>";
        }
        return image;
    };
    // Pending write-back events come from the gateway's login_lab_lis_track, in id order.
    const std::vector<Row> pending = gateway.rows("select * from login_lab_lis_track where gateway_flag=0 or "
                                                  "gateway_flag is null order by lab_lis_track_id");
    for (const Row &event : pending) {
        const std::string id = *event[0];
        const std::string number = *event[1];
        // The old image is taken before any update, so the log row holds the state before and
        // after.
        const std::string oldImage = imageOf(kovra.rows("select * from lab_order where lab_order_number=" + number));
        const Row head = gateway.rows("select * from lab_head where lab_order_number=" + number).at(0);
        const std::vector<Row> results = gateway.rows("select * from lab_order where lab_order_number=" + number);
        // gateway lab_head: report_date is column 10; lab_order: lab_items_code 2, lab_order_result 3
        kovra.exec("update lab_head set report_date=" + kovra.literal(head[10]) +
                   ", confirm_report='Y' where lab_order_number=" + number);
        std::vector<std::string> codes;
        for (const Row &result : results) {
            // Each gateway result row updates the kovra row with the same order number and item
            // code, where the code is column 2 and is used unquoted.
            kovra.exec("update lab_order set lab_order_result=" + kovra.literal(result[3]) +
                       ", confirm='Y' where lab_order_number=" + number + " and lab_items_code=" + *result[2]);
            codes.push_back(*result[2]);
        }
        const std::string vn = *kovra.rows("select vn from lab_head where lab_order_number=" + number).at(0)[0];
        std::vector<std::string> assignments;
        // sys_lab_link maps each item code to a screening id. screeningColumns.at throws
        // std::out_of_range for an id that is not in the map.
        for (const Row &link : kovra.rows("select lab_items_code, sys_lab_code_id from sys_lab_link where "
                                          "lab_items_code in (" +
                                          joined(codes, ",") + ")")) {
            for (const Row &result : results) {
                // Each link is matched against every result row to find the value for its column.
                if (*result[2] == *link[0])
                    assignments.push_back(screeningColumns.at(*link[1]) + "=" + kovra.literal(result[3]));
            }
        }
        kovra.exec("update opdscreen set " + joined(assignments, ",") + " where vn=" + kovra.literal(vn));
        // LAST_INSERT_ID(expr) makes mysql_insert_id return expr. The first run stores 1, and a
        // serial_no of 7 becomes 8, giving log number 8.
        kovra.exec("insert into serial (name, serial_no) values ('lab_log_number', last_insert_id(1)) on duplicate "
                   "key update serial_no=last_insert_id(serial_no+1)");
        const std::string logNumber = std::to_string(mysql_insert_id(kovra.handle()));
        kovra.exec("insert into lab_entry_log (log_number, lab_order_number, log_date_time, old_delta, new_delta) "
                   "values (" +
                   logNumber + "," + number + ",now()," + kovra.literal(oldImage) + "," +
                   kovra.literal(imageOf(results)) + ")");
        // The gateway event is marked done only after every kovra write has succeeded.
        gateway.exec("update login_lab_lis_track set gateway_flag='1' where lab_lis_track_id=" + id);
    }
}

void initFloor(const QString &kovraDatabase, const QString &gatewayDatabase)
{
    Connection kovra(kovraDatabase);
    Connection gateway(gatewayDatabase);
    kovra.exec("select * from lab_items");
    // mysql_use_result streams rows instead of holding all of them in memory. While it streams,
    // the kovra connection can run nothing else, so every insert goes to the gateway.
    MYSQL_RES *res = mysql_use_result(kovra.handle());
    if (!res)
        kovra.fail("select * from lab_items");
    std::vector<std::string> values;
    // Pending value tuples are sent as one multi-row insert and then cleared, and nothing is sent
    // when there are none.
    const auto flush = [&] {
        if (!values.empty())
            gateway.exec("insert into lab_items (lab_items_code, lab_items_name, lab_items_unit, Lab_Items_Group) "
                         "values " +
                         joined(values, ","));
        values.clear();
    };
    // lab_items_code, lab_items_name, lab_items_unit, lab_items_normal_value, lab_items_group
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        const auto value = [&](int i) { return row[i] ? Value(std::string(row[i], lengths[i])) : Value(); };
        // Column 3, the normal value, is not copied; columns 0, 1, 2 and 4 fill the four gateway
        // columns.
        values.push_back('(' + gateway.literal(value(0)) + ',' + gateway.literal(value(1)) + ',' +
                         gateway.literal(value(2)) + ',' + gateway.literal(value(4)) + ')');
        // Batches hold 1000 rows, so 2500 rows give two inserts in the loop and one of 500 at the
        // end.
        if (values.size() == 1000)
            flush();
    }
    mysql_free_result(res);
    flush();
    // Clears the INIT track row, the one with no order number, the same way the pass marks its
    // work done.
    gateway.exec("update login_lab_lis_track set gateway_flag='1' where lab_order_number is null and "
                 "lab_lis_track_type='INIT'");
}

void refreshFloor(const QString &kovraDatabase, const QString &gatewayDatabase)
{
    Connection kovra(kovraDatabase);
    Connection gateway(gatewayDatabase);
    kovra.exec("select * from lab_items");
    MYSQL_RES *res = mysql_use_result(kovra.handle());
    if (!res)
        kovra.fail("select * from lab_items");
    // lab_items_code, lab_items_name, lab_items_unit, lab_items_normal_value, lab_items_group
    std::vector<Row> packet;
    // Each batch costs one select of its codes, and an upsert only for rows that are new or
    // changed.
    const auto flush = [&] {
        if (packet.empty())
            return;
        std::vector<std::string> codes;
        for (const Row &row : packet)
            codes.push_back(gateway.literal(row[0]));
        // Held rows are keyed by the raw code text, the same form as row[0] in the packet.
        std::map<std::string, Row> held;
        for (const Row &row : gateway.rows("select lab_items_code, lab_items_name, lab_items_unit, Lab_Items_Group "
                                           "from lab_items where lab_items_code in (" +
                                           joined(codes, ",") + ")"))
            held[*row[0]] = row;
        std::vector<std::string> values;
        for (const Row &row : packet) {
            // The wanted row is built in the select's column order, so Row equality compares name,
            // unit and group, NULLs included.
            const Row wanted = {row[0], row[1], row[2], row[4]};
            const auto found = held.find(*row[0]);
            // An unchanged row is skipped; when all 1000 in a batch match, only the select is
            // sent.
            if (found != held.end() && found->second == wanted)
                continue;
            values.push_back('(' + gateway.literal(row[0]) + ',' + gateway.literal(row[1]) + ',' +
                             gateway.literal(row[2]) + ',' + gateway.literal(row[4]) + ')');
        }
        // New codes are inserted, and existing codes take the source's name, unit and group.
        if (!values.empty())
            gateway.exec("insert into lab_items (lab_items_code, lab_items_name, lab_items_unit, Lab_Items_Group) "
                         "values " +
                         joined(values, ",") +
                         " on duplicate key update lab_items_name=values(lab_items_name), "
                         "lab_items_unit=values(lab_items_unit), Lab_Items_Group=values(Lab_Items_Group)");
        packet.clear();
    };
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        // Only the first five columns are kept, in the order the comment above lists them.
        Row values(5);
        for (unsigned i = 0; i < 5; ++i) {
            if (row[i])
                values[i] = std::string(row[i], lengths[i]);
        }
        packet.push_back(std::move(values));
        if (packet.size() == 1000)
            flush();
    }
    mysql_free_result(res);
    flush();
    gateway.exec("update login_lab_lis_track set gateway_flag='1' where lab_order_number is null and "
                 "lab_lis_track_type='INIT'");
}

} // namespace kgwbench
