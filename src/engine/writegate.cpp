/*
 * Routes change packets, serial numbers and transfer notes either to the databases or to a
 * WriteRecorder set for the current thread. RecordWrites installs a recorder for its lifetime and
 * restores the previous one on destruction, so recorders nest. While a recorder is set,
 * SendChanges, DrawSerial, BeginTransfer and NoteSkippedRecord hand their work to it and nothing
 * is sent to a database.
 */
#include "writegate.h"

#include "connectors/bridge.h"
#include "earlierwrites.h"
#include "eventreads.h"

#include <stdexcept>

namespace kgw {

namespace {
// thread_local, so recording on one thread does not divert writes made on another.
thread_local WriteRecorder *t_recorder = nullptr;
}

QString databaseName(Database database)
{
    return database == Database::Kovra ? QStringLiteral("kovra") : QStringLiteral("gateway");
}

void SendChanges(ClientDataSet &rows, const QString &sql, const WriteTarget &target)
{
    if (t_recorder) {
        // The recorder gets the rows even when they hold no changes, since that check comes after
        // this.
        t_recorder->changes(rows, target);
        return;
    }
    if (rows.ChangeCount() == 0)
        return;
    const bool toGateway = target.database == Database::Gateway;
    // Both steps run before the update is attempted, so they take effect even when the database
    // refuses the rows.
    KeepRowsBeforeFirstWrite(sql, target);
    ForgetEventReads(!toGateway, target.table);
    try {
        if (toGateway)
            GatewayUpdateDelta(rows.Delta(), sql);
        else
            KovraUpdateDelta(rows.Delta(), sql);
    } catch (const ConnectorSkipped &) {
        // Passed on unwrapped so its own message is not buried under a second one.
        throw; // already names the database or library that did not answer
    } catch (const std::exception &e) {
        // Any other failure is rethrown with the database and the trimmed table name in front of
        // the original message.
        throw std::runtime_error(QStringLiteral("The %1 database did not take the rows for %2: %3")
                                     .arg(toGateway ? QStringLiteral("gateway") : QStringLiteral("Kovra"),
                                          target.table.trimmed(), QString::fromUtf8(e.what()))
                                     .toStdString());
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

RecordWrites::RecordWrites(WriteRecorder &recorder) : m_previous(t_recorder)
{
    t_recorder = &recorder;
}

RecordWrites::~RecordWrites()
{
    t_recorder = m_previous;
}

} // namespace kgw
