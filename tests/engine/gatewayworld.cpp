/*
 * Helpers for engine tests of the result direction: they create the Kovra-side result tables, add
 * Kovra screening rows and item links, insert gateway events and reported results, and build
 * mappings for lab_head and lab_order with async and Track fields. ResultHost wraps RecordingHost
 * so a test can read error-pane lines without their leading timestamp, and can run a callback
 * after each pane trim. The helpers issue SQL through TestDb::exec; createKovraResultTables
 * inserts into a serial table it does not create, so that table must already exist.
 */
#include "gatewayworld.h"

#include <QMutexLocker>
#include <QRegularExpression>

namespace kgwtest {

void createKovraResultTables(TestDb &kovra)
{
    // Existing tables are dropped first so the helper can be run again on the same database.
    const QStringList statements = {
        QStringLiteral("DROP TABLE IF EXISTS lab_entry_log, opdscreen, sys_lab_link"),
        QStringLiteral("CREATE TABLE lab_entry_log (log_number INT NOT NULL PRIMARY KEY, lab_order_number INT, "
                       "log_date_time DATETIME, old_delta LONGTEXT, new_delta LONGTEXT)"),
        QStringLiteral("CREATE TABLE opdscreen (vn VARCHAR(13) NOT NULL PRIMARY KEY, hn VARCHAR(9), bps DOUBLE, "
                       "bpd DOUBLE, bw DOUBLE, bun DOUBLE, fbs DOUBLE, creatinine DOUBLE, cholesterol DOUBLE, "
                       "tc DOUBLE, hdl DOUBLE, ldl DOUBLE, ast DOUBLE, alt DOUBLE, ua DOUBLE, sodium DOUBLE, "
                       "chloride DOUBLE, potassium DOUBLE, tco2 DOUBLE, hba1c DOUBLE, urine_albumin DOUBLE, "
                       "urine_creatinine DOUBLE, macro_albumin DOUBLE, micro_albumin DOUBLE, hb DOUBLE, "
                       "upcr DOUBLE, bicarb DOUBLE, phosphate DOUBLE)"),
        QStringLiteral("CREATE TABLE sys_lab_link (sys_lab_link_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                       "lab_items_code INT, sys_lab_code_id INT)"),
        QStringLiteral("INSERT INTO serial VALUES ('lab_receive_number', 5000), ('lab_log_number', 200)"),
    };
    for (const QString &sql : statements)
        kovra.exec(sql);
}

void insertOpdScreen(TestDb &kovra, const QString &vn)
{
    // Backslashes and single quotes are doubled so the VN is stored literally; for example O'K is
    // written as 'O''K'.
    kovra.exec(QStringLiteral("INSERT INTO opdscreen (vn, hn, bps, bpd) VALUES ('%1', '000123456', 120, 80)")
                   .arg(QString(vn)
                            .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                            .replace(QLatin1Char('\''), QStringLiteral("''"))));
}

void linkLabItem(TestDb &kovra, int labItemsCode, int screeningCode)
{
    kovra.exec(QStringLiteral("INSERT INTO sys_lab_link (lab_items_code, sys_lab_code_id) VALUES (%1, %2)")
                   .arg(labItemsCode)
                   .arg(screeningCode));
}

void insertGatewayEvent(TestDb &gateway, int trackId, const QString &orderNumber, const QString &type,
                        const QString &dateTime)
{
    gateway.exec(QStringLiteral("INSERT INTO login_lab_lis_track (lab_lis_track_id, lab_order_number, "
                                "lab_lis_track_type, lab_lis_track_datetime, gateway_flag) VALUES (%1, %2, '%3', "
                                "'%4', '0')")
                     .arg(trackId)
                     .arg(orderNumber.isNull() ? QStringLiteral("NULL") : orderNumber, type, dateTime));
}

void insertGatewayResults(TestDb &gateway, int orderNumber, const QList<GatewayResult> &results)
{
    // The head uses a fixed VN and HN; only the order number varies.
    gateway.exec(QStringLiteral("INSERT INTO lab_head (lab_order_number, vn, hn, lis_status, report_date, "
                                "confirm_report) VALUES (%1, '691212083000', '000123456', 'REPORTED', "
                                "'2026-12-12 10:00:00', 'N')")
                     .arg(orderNumber));
    // One lab_order row per result, each marked REPORTED and not yet confirmed.
    for (const GatewayResult &row : results)
        gateway.exec(QStringLiteral("INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result, "
                                    "confirm, lis_order_status) VALUES (%1, %2, '%3', 'N', 'REPORTED')")
                         .arg(orderNumber)
                         .arg(row.itemCode)
                         .arg(row.result));
}

// Key fields plus report_date as an async field, and confirm_report carried as a Track field whose
// ORDER-REPORT event sets Y.
TableMappingDef labHeadResultMapping()
{
    TableMappingDef table;
    table.src = QStringLiteral("lab_head");
    table.target = QStringLiteral("lab_head");
    table.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("vn")}, 1);
    FieldMappingDef report;
    report.src = QStringLiteral("report_date");
    report.target = QStringLiteral("report_date");
    report.async = QStringLiteral("Y");
    FieldMappingDef confirm;
    confirm.src = QStringLiteral("confirm_report");
    confirm.target = QStringLiteral("confirm_report");
    confirm.transferType = QStringLiteral("Track");
    confirm.asyncTracks = {{QStringLiteral("ORDER-REPORT"), QStringLiteral("Y")}};
    table.fields << report << confirm;
    return table;
}

// The confirm field is both async and Track, with two track entries: ORDER-REPORT setting Y and
// lowercase order-report setting x.
TableMappingDef labOrderResultMapping()
{
    TableMappingDef table;
    table.src = QStringLiteral("lab_order");
    table.target = QStringLiteral("lab_order");
    table.fields = plainFields({QStringLiteral("lab_order_number"), QStringLiteral("lab_items_code")}, 2);
    FieldMappingDef result;
    result.src = QStringLiteral("lab_order_result");
    result.target = QStringLiteral("lab_order_result");
    result.async = QStringLiteral("Y");
    FieldMappingDef confirm;
    confirm.src = QStringLiteral("confirm");
    confirm.target = QStringLiteral("confirm");
    confirm.async = QStringLiteral("Y");
    confirm.transferType = QStringLiteral("Track");
    confirm.asyncTracks = {{QStringLiteral("ORDER-REPORT"), QStringLiteral("Y")},
                           {QStringLiteral("order-report"), QStringLiteral("x")}};
    table.fields << result << confirm;
    return table;
}

void ResultHost::logLine(kgw::LogPane pane, const QString &line)
{
    // Matches a leading stamp of the form [dd-dd-dddd dd:dd:dd], which is 21 characters, so
    // mid(21) keeps everything after the closing bracket.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\]"));
    if (pane == kgw::LogPane::Error) {
        // The error-pane copy is guarded by m_rawMutex, which errorPane also takes.
        QMutexLocker lock(&m_rawMutex);
        m_errorPane << (stamp.match(line).hasMatch() ? line.mid(21) : line);
    }
    // The base recorder still gets the full line, stamp included.
    RecordingHost::logLine(pane, line);
}

void ResultHost::trimLogPanes()
{
    RecordingHost::trimLogPanes();
    // onTrim is optional and runs after the base trim.
    if (onTrim)
        onTrim();
}

QStringList ResultHost::errorPane() const
{
    QMutexLocker lock(&m_rawMutex);
    // Returns a copy taken under the lock, so the caller's list does not change as more lines
    // arrive.
    return m_errorPane;
}

} // namespace kgwtest
