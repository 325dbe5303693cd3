/*
 * Routes every change packet and Kovra serial draw either to the databases or, while a
 * RecordWrites scope has installed a WriteRecorder on the calling thread, to that recorder
 * instead. The recorder pointer is thread-local, so a dry run on one thread leaves writes on other
 * threads untouched. RecordWrites keeps the pointer it replaced and puts it back when destroyed,
 * so scopes nest.
 */
#include "writegate.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "earlierwrites.h"
#include "eventreads.h"

namespace kgw {

namespace {
// Null means real writes; set and restored only by RecordWrites.
thread_local WriteRecorder *t_recorder = nullptr;
}

QString databaseName(Database database)
{
    return database == Database::Kovra ? QStringLiteral("kovra") : QStringLiteral("gateway");
}

void SendChanges(ClientDataSet &rows, const QString &sql, const WriteTarget &target)
{
    // The recorder is told before the empty check, so it also sees packets that carry no changes.
    if (t_recorder) {
        t_recorder->changes(rows, target);
        return;
    }
    if (rows.ChangeCount() == 0)
        return;
    const bool toGateway = target.database == Database::Gateway;
    // Called before the packet is applied, so EarlierWrites can keep the rows as they stood before
    // the first write.
    KeepRowsBeforeFirstWrite(sql, target);
    ForgetEventReads(!toGateway, target.table);
    try {
        if (toGateway)
            GatewayUpdateDelta(rows.Delta(), sql);
        else
            KovraUpdateDelta(rows.Delta(), sql);
    } catch (const Outage &) {
        // Other Error values are wrapped below with the database and trimmed table name; an Outage
        // keeps its own text.
        throw; // already names the database or library that did not answer
    } catch (const Error &e) {
        throw Error(QStringLiteral("The %1 database did not take the rows for %2: %3")
                        .arg(toGateway ? QStringLiteral("gateway") : QStringLiteral("Kovra"), target.table.trimmed(),
                             e.message()));
    }
}

qint64 DrawSerial(const QString &name)
{
    return t_recorder ? t_recorder->serial(name) : KovraGetSerialNumber(name);
}

bool RecordingWrites()
{
    return t_recorder != nullptr;
}

void BeginTransfer(const WriteTarget &target)
{
    if (t_recorder)
        t_recorder->beginTransfer(target);
}

void NoteSkippedRecord(ClientDataSet &sourceRows, const QString &reason)
{
    if (t_recorder)
        t_recorder->skippedRecord(sourceRows, reason);
}

// Saving the previous recorder lets a nested scope hand control back to the outer one.
RecordWrites::RecordWrites(WriteRecorder &recorder) : m_previous(t_recorder)
{
    t_recorder = &recorder;
}

RecordWrites::~RecordWrites()
{
    t_recorder = m_previous;
}

} // namespace kgw
