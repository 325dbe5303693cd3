/*
 * Builds the hospital-side and gateway-side schemas from fixed statement lists, writes the split
 * configuration file, and inserts Kovra lab orders and tracking events as formatted SQL. Each
 * create function opens a session with no database on the given server, drops and recreates the
 * named database, then runs its statements in order, so seed inserts follow their tables.
 * writeSplitConfig emits one section per side, each with its own port. The insert helpers build
 * literal SQL with QString::arg rather than bound parameters.
 */
#include "labschema.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace kgwtest {

void createKovraDatabase(const QString &name, int port)
{
    // Opens the session with no database, since the database named here is dropped and recreated
    // by the next call.
    TestDb db(QString(), port);
    db.recreateDatabase(name);
    // Statements run in list order, so each INSERT follows the CREATE of its table. The tracking
    // table's order number is VARCHAR here but INT on the gateway side. One doctor code contains
    // an apostrophe, written doubled in the SQL literal.
    const QStringList statements = {
        QStringLiteral("CREATE TABLE opdconfig (hospitalcode VARCHAR(5) NOT NULL PRIMARY KEY, "
                       "hospitalname VARCHAR(150))"),
        QStringLiteral("INSERT INTO opdconfig VALUES ('11053', 'โรงพยาบาลทดสอบ')"),
        QStringLiteral("CREATE TABLE lab_lis_track (lab_lis_track_id INT NOT NULL PRIMARY KEY, "
                       "lab_order_number VARCHAR(15), lab_lis_track_type VARCHAR(50), "
                       "lab_lis_track_datetime DATETIME, gateway_flag CHAR(1), "
                       "KEY ix_gateway_flag (gateway_flag))"),
        QStringLiteral("CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), "
                       "hn VARCHAR(9), order_date DATE, order_time TIME, doctor_code VARCHAR(7), "
                       "form_name VARCHAR(150), receive_status CHAR(1), report_date DATETIME, "
                       "confirm_report CHAR(1))"),
        QStringLiteral("CREATE TABLE lab_order (lab_order_number INT NOT NULL, lab_items_code INT NOT NULL, "
                       "lab_order_result VARCHAR(255), confirm CHAR(1), lab_items_normal_value_ref VARCHAR(100), "
                       "PRIMARY KEY (lab_order_number, lab_items_code))"),
        QStringLiteral("CREATE TABLE doctor (code VARCHAR(7) NOT NULL PRIMARY KEY, name VARCHAR(150), "
                       "licenseno VARCHAR(20), active CHAR(1))"),
        QStringLiteral("CREATE TABLE lab_items (lab_items_code INT NOT NULL PRIMARY KEY, "
                       "lab_items_name VARCHAR(150), lab_items_unit VARCHAR(50), "
                       "lab_items_normal_value VARCHAR(100), lab_items_group INT)"),
        QStringLiteral("CREATE TABLE lab_entry_log (lab_entry_log_id INT NOT NULL PRIMARY KEY, "
                       "lab_order_number INT, entry_datetime DATETIME, staff VARCHAR(25), "
                       "before_image LONGTEXT, after_image LONGTEXT)"),
        QStringLiteral("CREATE TABLE opdscreen (vn VARCHAR(13) NOT NULL PRIMARY KEY, hn VARCHAR(9), "
                       "bps DOUBLE, bpd DOUBLE, pulse DOUBLE, temperature DOUBLE, bw DOUBLE, height DOUBLE, "
                       "fbs DOUBLE, hba1c DOUBLE)"),
        QStringLiteral("CREATE TABLE sys_lab_link (lab_items_code INT NOT NULL PRIMARY KEY, "
                       "opdscreen_field_name VARCHAR(50))"),
        QStringLiteral("CREATE TABLE serial (name VARCHAR(150) NOT NULL PRIMARY KEY, serial_no INT)"),
        QStringLiteral("INSERT INTO doctor VALUES ('D001', 'นพ. สมชาย ใจดี', 'ว12345', 'Y'), "
                       "('D002', 'พญ. สุดา รักษา', 'ว23456', 'Y'), ('O''NEIL', 'Dr. Kevin O''Neil', 'ว34567', 'Y')"),
        QStringLiteral("INSERT INTO lab_items VALUES (101, 'Glucose (FBS)', 'mg/dL', '70-100', 1), "
                       "(102, 'HbA1c', '%', '4.0-6.0', 1), (103, 'Creatinine', 'mg/dL', '0.6-1.2', 2), "
                       "(104, 'ครีเอตินิน', 'mg/dL', '0.6-1.2', 2)"),
    };
    for (const QString &sql : statements)
        db.exec(sql);
}

void createGatewayDatabase(const QString &name, int port)
{
    TestDb db(QString(), port);
    db.recreateDatabase(name);
    // Both gateway tracking tables use this one column list, so login_lab_lis_track has exactly
    // the shape of lab_lis_track. Compared with the Kovra tracking table, the order number is INT
    // here and lab_lis_accept_number is added.
    const QString trackColumns = QStringLiteral(
        "lab_lis_track_id INT NOT NULL PRIMARY KEY, lab_order_number INT, lab_lis_track_type VARCHAR(50), "
        "lab_lis_track_datetime DATETIME, gateway_flag CHAR(1), lab_lis_accept_number INT");
    const QStringList statements = {
        QStringLiteral("CREATE TABLE lab_lis_track (%1)").arg(trackColumns),
        QStringLiteral("CREATE TABLE login_lab_lis_track (%1)").arg(trackColumns),
        QStringLiteral("CREATE TABLE lab_head (lab_order_number INT NOT NULL PRIMARY KEY, vn VARCHAR(13), "
                       "hn VARCHAR(9), order_date DATE, order_time TIME, doctor_code VARCHAR(7), "
                       "form_name VARCHAR(150), lis_status VARCHAR(20), receive_flag INT, "
                       "cancel_datetime DATETIME, report_date DATETIME, confirm_report CHAR(1))"),
        QStringLiteral("CREATE TABLE lab_order (lab_order_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                       "lab_order_number INT, lab_items_code INT, lab_order_result VARCHAR(255), "
                       "confirm CHAR(1), lis_order_status VARCHAR(20), result_value INT)"),
        QStringLiteral("CREATE TABLE doctor (code VARCHAR(7) NOT NULL PRIMARY KEY, name VARCHAR(150), "
                       "licenseno VARCHAR(20))"),
        QStringLiteral("CREATE TABLE lab_items (lab_items_code INT NOT NULL PRIMARY KEY, "
                       "lab_items_name VARCHAR(150), lab_items_unit VARCHAR(50), Lab_Items_Group INT)"),
    };
    for (const QString &sql : statements)
        db.exec(sql);
}

// Builds one XML section with CRLF line ends and keys indented by four spaces. A port of 0 falls
// back to testDbPort(), so a fixture without a server of its own writes the harness port.
static QString configSection(const QString &name, const QString &database, int port)
{
    QString text = QStringLiteral("  <%1>\r\n").arg(name);
    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("ADDRESS"), testDbHost()},
        {QStringLiteral("HOSTNAME"), QStringLiteral("lis.example.org")},
        {QStringLiteral("USER"), testDbUser()},
        {QStringLiteral("PASSWORD"), testDbPassword()},
        {QStringLiteral("DATABASE"), database},
        {QStringLiteral("TRACKDATE_DD"), QStringLiteral("12")},
        {QStringLiteral("TRACKDATE_MM"), QStringLiteral("03")},
        {QStringLiteral("TRACKDATE_YYYY"), QStringLiteral("2012")},
        {QStringLiteral("PORT"), QString::number(port ? port : testDbPort())},
    };
    for (const auto &[key, value] : keys)
        text += QStringLiteral("    <%1>%2</%1>\r\n").arg(key, value);
    return text + QStringLiteral("  </%1>\r\n").arg(name);
}

void writeSplitConfig(const QString &kovraDatabase, int kovraPort, const QString &gatewayDatabase, int gatewayPort)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Configuration>\r\n") +
                         configSection(QStringLiteral("KovraConfig"), kovraDatabase, kovraPort) +
                         configSection(QStringLiteral("GatewayConfig"), gatewayDatabase, gatewayPort) +
                         QStringLiteral("</Configuration>\r\n");
    // The file goes into the folder named by KOVRAGW_HOME, so that variable must point at the
    // test's program folder before this runs. Truncate replaces any earlier config.
    QFile file(QDir(qEnvironmentVariable("KOVRAGW_HOME")).filePath(QStringLiteral("gwconfig.xml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write gwconfig.xml in the test's program folder");
    // A UTF-8 byte order mark is written ahead of the text, matching the encoding named in the XML
    // declaration.
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
}

void insertKovraLabOrder(TestDb &kovra, const KovraLabOrder &order)
{
    // Only the order number and doctor code vary. Every other head column is fixed: receive_status
    // 'N', no report date and confirm_report 'N'. Doubling apostrophes lets a code like O'NEIL go
    // in as 'O''NEIL'.
    kovra.exec(QStringLiteral("INSERT INTO lab_head VALUES (%1, '691212083000', '000123456', '2026-12-12', "
                              "'08:30:00', '%2', 'เคมีคลินิก', 'N', NULL, 'N')")
                   .arg(order.orderNumber)
                   .arg(QString(order.doctorCode).replace(QLatin1Char('\''), QStringLiteral("''"))));
    // One lab_order row per item code, with a NULL result, confirm 'N' and a reference text built
    // from the code. Because %2 appears twice and arg fills both, item 101 gets 'ref 101'.
    for (int code : order.itemCodes)
        kovra.exec(QStringLiteral("INSERT INTO lab_order VALUES (%1, %2, NULL, 'N', 'ref %2')")
                       .arg(order.orderNumber)
                       .arg(code));
}

void insertKovraEvent(TestDb &kovra, int trackId, const QString &orderNumber, const QString &type,
                      const QString &dateTime)
{
    // gateway_flag '0' marks the event as pending. The order number is quoted as text to match the
    // VARCHAR column. The three-argument arg fills %2, %3 and %4 in one step, after %1 has taken
    // the track id.
    kovra.exec(QStringLiteral("INSERT INTO lab_lis_track VALUES (%1, '%2', '%3', '%4', '0')")
                   .arg(trackId)
                   .arg(orderNumber, type, dateTime));
}

} // namespace kgwtest
