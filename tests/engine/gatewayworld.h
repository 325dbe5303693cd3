#pragma once

// What the gateway-to-Kovra tests add to the shared lab world: the Kovra result tables in the shapes the write-back
// fills (lab_entry_log, opdscreen, sys_lab_link), events and results on the gateway side, the operator's result
// mappings, and a host that keeps the error pane's lines whole (some of them carry no time stamp).

#include "mappingbuilder.h"
#include "recordinghost.h"
#include "testdb.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kgwtest {

// Recreates lab_entry_log, opdscreen (every screening column but `pth`) and sys_lab_link in the Kovra database and
// seeds the serials "lab_receive_number" (next 5001) and "lab_log_number" (next 201).
void createKovraResultTables(TestDb &kovra);

// A screening row for a visit, and the link of a lab item to a screening code.
void insertOpdScreen(TestDb &kovra, const QString &vn);
void linkLabItem(TestDb &kovra, int labItemsCode, int screeningCode);

// A pending event in the gateway's login_lab_lis_track (gateway_flag 0); a null `orderNumber` stores NULL.
void insertGatewayEvent(TestDb &gateway, int trackId, const QString &orderNumber, const QString &type,
                        const QString &dateTime = QStringLiteral("2026-12-12 10:05:00"));

// The laboratory's rows of a lab order on the gateway side: the head with its report time, one lab_order row per
// item with its result (confirm 'N').
struct GatewayResult {
    int itemCode;
    QString result;
};
void insertGatewayResults(TestDb &gateway, int orderNumber, const QList<GatewayResult> &results);

// The operator's Track mappings for results: the head by its number (report_date flows back; confirm_report takes
// "Y" at ORDER-REPORT although it is not an Async field), the order rows by number and item (the result flows back;
// confirm flows back and is overridden with "Y" at ORDER-REPORT).
TableMappingDef labHeadResultMapping();
TableMappingDef labOrderResultMapping();

// The error pane's lines: without their stamp when they carry one, whole otherwise.
class ResultHost : public RecordingHost {
public:
    void logLine(kgw::LogPane pane, const QString &line) override;
    void trimLogPanes() override;
    QStringList errorPane() const;

    // Called on the worker's thread at every log trim, to act mid-pass.
    std::function<void()> onTrim;

private:
    mutable QMutex m_rawMutex;
    QStringList m_errorPane;
};

} // namespace kgwtest
