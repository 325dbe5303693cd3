#pragma once

// Every write the passes make goes through here: the change packets sent to either database and the serials drawn
// from Kovra. Normally they reach the databases. While a WriteRecorder is installed on the calling thread (a dry run
// of one tracking row), nothing is written and nothing drawn: the recorder is told what would have been.

#include "dataset/clientdataset.h"

#include <QString>

namespace kgw {

enum class Database { Kovra, Gateway };
QString databaseName(Database database); // "kovra" / "gateway"

// What a change packet writes: `table` in `database`. A transfer names its table mapping's two tables as the mapping
// does (source in Kovra, target in the gateway, whichever way the values flow); other writes name where their values
// come from and the table they go to.
struct WriteTarget {
    Database database = Database::Gateway;
    QString table;
    QString source;
    QString target;
    bool trackingRow = false; // the row's own mark (its flag, its accept number), not data it carries
    bool mappedRows = false;  // rows of a table mapping, which a retry could append again (see EarlierWrites)
};

// Sends the changes of `rows` (nothing when there are none) with the select text `sql`. A change packet the database
// refuses raises naming the database and the table; a database or library that does not answer raises
// ConnectorSkipped as the bridge does.
void SendChanges(ClientDataSet &rows, const QString &sql, const WriteTarget &target);

// The next value of a Kovra serial ("lab_receive_number", "lab_log_number"); a serial that cannot be drawn raises.
qint64 DrawSerial(const QString &name);

// True while a WriteRecorder is installed on the calling thread (a dry run): nothing reaches the databases.
bool RecordingWrites();

// A transfer begins that will write to `target`; the records it leaves out are noted against it.
void BeginTransfer(const WriteTarget &target);
// A record left out of the current transfer (it failed, or it was passed over): the recorder keeps the row and why.
void NoteSkippedRecord(ClientDataSet &sourceRows, const QString &reason);

class WriteRecorder {
public:
    virtual ~WriteRecorder() = default;
    virtual void beginTransfer(const WriteTarget &target) = 0;
    virtual void changes(ClientDataSet &rows, const WriteTarget &target) = 0;
    virtual qint64 serial(const QString &name) = 0;
    virtual void skippedRecord(ClientDataSet &sourceRows, const QString &reason) = 0;
};

// Installs a recorder on the calling thread for as long as it lives.
class RecordWrites {
public:
    explicit RecordWrites(WriteRecorder &recorder);
    ~RecordWrites();
    RecordWrites(const RecordWrites &) = delete;
    RecordWrites &operator=(const RecordWrites &) = delete;

private:
    WriteRecorder *m_previous;
};

} // namespace kgw
