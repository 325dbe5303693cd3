/*
 * Keeps each event's delivery state in a local SQLite file: failure counts and parking of tracking
 * rows, the accept and audit numbers and old audit image remembered for gateway rows, and the rows
 * a table held before an event's first write to it. Every query goes through a Statement, which
 * reuses a prepared statement the store caches by its text, and several multi-statement writes run
 * inside a WriteTransaction so they land together. Rows are keyed by direction name and track id,
 * and EnsureRow creates the tracking row before an update that must find it. SQLite failures
 * surface as Error exceptions naming the file and SQLite's message.
 */
#include "eventstate.h"

#include "config/error.h"
#include "config/programfolder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace kgw {

namespace {

// Runs at every open; IF NOT EXISTS leaves an existing file's tables and rows as they are. The
// target of rows_before_first_write holds the table name trimmed and lowercased.
const char *const Schema = R"(
CREATE TABLE IF NOT EXISTS tracking_rows (
    direction          TEXT    NOT NULL,
    track_id           INTEGER NOT NULL,
    lab_order_number   TEXT,
    attempts           INTEGER NOT NULL DEFAULT 0,
    first_failure      TEXT,
    last_failure       TEXT,
    last_error         TEXT,
    parked             INTEGER NOT NULL DEFAULT 0,
    accept_number      INTEGER,
    audit_log_number   INTEGER,
    audit_image_taken  INTEGER NOT NULL DEFAULT 0,
    audit_old_image    TEXT,
    PRIMARY KEY (direction, track_id)
);
CREATE TABLE IF NOT EXISTS rows_before_first_write (
    direction  TEXT    NOT NULL,
    track_id   INTEGER NOT NULL,
    target     TEXT    NOT NULL,
    rows_json  TEXT    NOT NULL,
    PRIMARY KEY (direction, track_id, target)
))";

// Inserts the row when it is new, keeping whatever is remembered about it already.
const char *const EnsureRow =
    "INSERT INTO tracking_rows (direction, track_id, lab_order_number) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (direction, track_id) DO UPDATE SET lab_order_number = excluded.lab_order_number";

// Local time with its offset, so the operator reads the wall clock and a program reads an exact instant.
QString isoNow()
{
    // toOffsetFromUtc fixes the current offset into the value, so ISODate writes a suffix such as
    // "+01:00" instead of a bare local time.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QString directionName(Direction direction)
{
    // Any direction other than Kovra is written as "gateway"; the queries below that compare with
    // the literal 'gateway' depend on this spelling.
    return direction == Direction::Kovra ? QStringLiteral("kovra") : QStringLiteral("gateway");
}

// Names other than the two known ones give nullopt, which failures() reads as Kovra.
std::optional<Direction> directionFromName(const QString &name)
{
    if (name == QLatin1String("kovra"))
        return Direction::Kovra;
    if (name == QLatin1String("gateway"))
        return Direction::Gateway;
    return std::nullopt;
}

// One use of a prepared statement, which the store keeps for the next use of the same text (a pass asks the same few
// questions for every row); binds by position from 1, and is reset when the use ends.
class EventStateStore::Statement {
public:
    Statement(const EventStateStore &store, const char *sql) : m_store(store)
    {
        // `kept` refers to the store's cache slot, so a successful prepare fills it for later uses
        // of the same text.
        sqlite3_stmt *&kept = store.m_statements[sql];
        if (!kept && sqlite3_prepare_v2(store.m_db, sql, -1, &kept, nullptr) != SQLITE_OK) {
            // The slot was created empty by the lookup; erasing it makes the next use try to
            // prepare again instead of finding a null statement.
            store.m_statements.erase(sql);
            store.raise(QStringLiteral("cannot prepare a statement"));
        }
        m_stmt = kept;
    }
    ~Statement()
    {
        // Readies the cached statement for its next use, including when a step threw part-way
        // through this one.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `bytes` is gone
        // when bind returns.
        sqlite3_bind_text(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement &bind(int index, Direction direction) { return bind(index, directionName(direction)); }
    Statement &bindNull(int index)
    {
        sqlite3_bind_null(m_stmt, index);
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        // SQLITE_DONE ends the rows quietly; any other result code throws with SQLite's message.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_store.raise(QStringLiteral("a statement failed"));
        return false;
    }
    void run()
    {
        // Steps to completion, discarding any RETURNING rows still pending.
        while (step()) {
        }
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // A NULL column gives a null QString.
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
    }

private:
    const EventStateStore &m_store;
    sqlite3_stmt *m_stmt = nullptr;
};

// A write of several statements: taken at its start (a second writer waits for the busy timeout rather than failing
// half-way), and rolled back unless committed.
class EventStateStore::WriteTransaction {
public:
    // IMMEDIATE takes the write lock at BEGIN, so a conflict shows up as a wait before anything is
    // written.
    explicit WriteTransaction(EventStateStore &store) : m_store(store) { store.exec("BEGIN IMMEDIATE"); }
    ~WriteTransaction()
    {
        // When an exception leaves the write unfinished, its earlier statements are undone; the
        // rollback's own result is ignored.
        if (!m_committed)
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit()
    {
        m_store.exec("COMMIT");
        m_committed = true;
    }

private:
    EventStateStore &m_store;
    bool m_committed = false;
};

QString EventStateStore::defaultPath()
{
    return programFilePath(QStringLiteral("kovragw-events.db"));
}

EventStateStore::EventStateStore(const QString &path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    const QByteArray file = m_path.toUtf8();
    // FULLMUTEX serializes every use of this one connection among threads.
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // Without a handle there is no SQLite message to report.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("Cannot open the event state \"%1\": %2").arg(m_path, message));
    }
    // Another process (the operator's kovragw-ctl, the window's events list) may hold the file for a moment.
    sqlite3_busy_timeout(m_db, 10000);
    try {
        // WAL lets the other processes read while this one writes.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(Schema);
    } catch (const std::exception &) {
        // A constructor that throws runs no destructor, so the handle is closed here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

EventStateStore::~EventStateStore()
{
    // Cached statements are finalized first, since SQLite does not close a connection that still
    // has unfinalized statements.
    for (const auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void EventStateStore::exec(const char *sql)
{
    char *message = nullptr;
    // sqlite3_exec runs every statement in the text, which is how the whole Schema runs in one
    // call.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        throw Error(QStringLiteral("The event state \"%1\" cannot be used: %2").arg(m_path, text));
    }
}

void EventStateStore::raise(const QString &what) const
{
    // sqlite3_errmsg describes the most recent failing call on this connection.
    throw Error(QStringLiteral("The event state \"%1\" cannot be used (%2): %3")
                    .arg(m_path, what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

// Returns true only on the call that parks the row: with maxAttempts 3, the third failure brings
// attempts to 3 and the park update returns a row; a fourth finds parked already 1 and returns
// false.
bool EventStateStore::recordFailure(Direction direction, qint64 trackId, const QString &labOrderNumber,
                                    const QString &error, int maxAttempts)
{
    WriteTransaction transaction(*this);
    Statement(*this, EnsureRow).bind(1, direction).bind(2, trackId).bind(3, labOrderNumber).run();
    const QString now = isoNow();
    // COALESCE keeps the first failure's time across later failures, while last_failure and
    // last_error move with each one.
    Statement(*this, "UPDATE tracking_rows SET attempts = attempts + 1, last_failure = ?3, last_error = ?4, "
                     "first_failure = COALESCE(first_failure, ?3) WHERE direction = ?1 AND track_id = ?2")
        .bind(1, direction)
        .bind(2, trackId)
        .bind(3, now)
        .bind(4, error)
        .run();
    Statement park(*this, "UPDATE tracking_rows SET parked = 1 WHERE direction = ?1 AND track_id = ?2 AND "
                          "parked = 0 AND attempts >= ?3 RETURNING track_id");
    park.bind(1, direction).bind(2, trackId).bind(3, qint64(maxAttempts));
    const bool parkedNow = park.step();
    // Finishes the statement before COMMIT.
    park.run();
    transaction.commit();
    return parkedNow;
}

void EventStateStore::forget(Direction direction, qint64 trackId)
{
    // Most rows are delivered at their first attempt with nothing remembered: a read tells, without a write.
    {
        Statement known(*this, "SELECT 1 FROM tracking_rows WHERE direction = ?1 AND track_id = ?2");
        known.bind(1, direction).bind(2, trackId);
        if (!known.step())
            return;
    }
    // The two deletes run outside a transaction.
    Statement(*this, "DELETE FROM tracking_rows WHERE direction = ?1 AND track_id = ?2")
        .bind(1, direction)
        .bind(2, trackId)
        .run();
    Statement(*this, "DELETE FROM rows_before_first_write WHERE direction = ?1 AND track_id = ?2")
        .bind(1, direction)
        .bind(2, trackId)
        .run();
}

void EventStateStore::forgetAllBut(Direction direction, const QSet<qint64> &pendingTrackIds)
{
    QList<qint64> gone;
    {
        // Ids are gathered first and the select ends with this scope before any delete, so rows
        // are not removed while the select is still stepping over them.
        Statement ids(*this, "SELECT track_id FROM tracking_rows WHERE direction = ?1");
        ids.bind(1, direction);
        while (ids.step()) {
            if (!pendingTrackIds.contains(ids.integer(0)))
                gone.append(ids.integer(0));
        }
    }
    for (const qint64 id : gone)
        forget(direction, id);
}

// Only rows that are parked right now; rows released by retry are left out.
QSet<qint64> EventStateStore::parkedIds(Direction direction) const
{
    QSet<qint64> ids;
    Statement select(*this, "SELECT track_id FROM tracking_rows WHERE direction = ?1 AND parked = 1");
    select.bind(1, direction);
    while (select.step())
        ids.insert(select.integer(0));
    return ids;
}

namespace {
const char *const FailureColumns =
    "SELECT direction, track_id, lab_order_number, attempts, first_failure, last_failure, "
    "last_error, parked FROM tracking_rows ";
}

QList<FailureRecord> EventStateStore::failures() const
{
    QList<FailureRecord> records;
    const QByteArray sql =
        QByteArray(FailureColumns) + "WHERE attempts > 0 OR parked = 1 ORDER BY direction DESC, track_id";
    Statement select(*this, sql.constData());
    while (select.step()) {
        FailureRecord record;
        record.direction = directionFromName(select.text(0)).value_or(Direction::Kovra);
        record.trackId = select.integer(1);
        record.labOrderNumber = select.text(2);
        record.attempts = int(select.integer(3));
        // A NULL or unreadable time gives an invalid QDateTime.
        record.firstFailure = QDateTime::fromString(select.text(4), Qt::ISODate);
        record.lastFailure = QDateTime::fromString(select.text(5), Qt::ISODate);
        record.lastError = select.text(6);
        record.parked = select.integer(7) != 0;
        records.append(record);
    }
    return records;
}

// Scans failures(), so a row with no attempts that has never been parked is not found here.
std::optional<FailureRecord> EventStateStore::failure(Direction direction, qint64 trackId) const
{
    for (const FailureRecord &record : failures()) {
        if (record.direction == direction && record.trackId == trackId)
            return record;
    }
    return std::nullopt;
}

bool EventStateStore::retry(Direction direction, qint64 trackId)
{
    // Only the counters are reset; the first and last failure times and the last error stay.
    // Returns whether the row exists.
    Statement update(*this, "UPDATE tracking_rows SET attempts = 0, parked = 0 WHERE direction = ?1 AND track_id = ?2 "
                            "RETURNING track_id");
    update.bind(1, direction).bind(2, trackId);
    const bool found = update.step();
    update.run();
    return found;
}

int EventStateStore::retryAllParked()
{
    // Returns how many rows were released, counted from the RETURNING rows.
    Statement update(*this, "UPDATE tracking_rows SET attempts = 0, parked = 0 WHERE parked = 1 RETURNING track_id");
    int count = 0;
    while (update.step())
        ++count;
    return count;
}

// COALESCE keeps an error and time already recorded, so `reason` is stored only when the row has
// no error yet.
void EventStateStore::park(Direction direction, qint64 trackId, const QString &labOrderNumber, const QString &reason)
{
    WriteTransaction transaction(*this);
    Statement(*this, EnsureRow).bind(1, direction).bind(2, trackId).bind(3, labOrderNumber).run();
    Statement(*this, "UPDATE tracking_rows SET parked = 1, last_error = COALESCE(last_error, ?3), "
                     "last_failure = COALESCE(last_failure, ?4) WHERE direction = ?1 AND track_id = ?2")
        .bind(1, direction)
        .bind(2, trackId)
        .bind(3, reason)
        .bind(4, isoNow())
        .run();
    transaction.commit();
}

std::optional<qint64> EventStateStore::acceptNumber(qint64 gatewayTrackId) const
{
    // Accept numbers are stored only on gateway rows; no row or a NULL column gives nullopt.
    Statement select(*this, "SELECT accept_number FROM tracking_rows WHERE direction = 'gateway' AND track_id = ?1");
    select.bind(1, gatewayTrackId);
    if (select.step() && !select.isNull(0))
        return select.integer(0);
    return std::nullopt;
}

void EventStateStore::rememberAcceptNumber(qint64 gatewayTrackId, const QString &labOrderNumber, qint64 number)
{
    Statement(*this, EnsureRow).bind(1, Direction::Gateway).bind(2, gatewayTrackId).bind(3, labOrderNumber).run();
    // EnsureRow runs first so this UPDATE finds a row to change.
    Statement(*this, "UPDATE tracking_rows SET accept_number = ?2 WHERE direction = 'gateway' AND track_id = ?1")
        .bind(1, gatewayTrackId)
        .bind(2, number)
        .run();
}

AuditMemo EventStateStore::auditMemo(qint64 gatewayTrackId) const
{
    AuditMemo memo;
    Statement select(*this, "SELECT audit_log_number, audit_image_taken, audit_old_image FROM tracking_rows "
                            "WHERE direction = 'gateway' AND track_id = ?1");
    select.bind(1, gatewayTrackId);
    // With no row the memo keeps its defaults.
    if (select.step()) {
        if (!select.isNull(0))
            memo.logNumber = select.integer(0);
        memo.oldImageTaken = select.integer(1) != 0;
        if (!select.isNull(2))
            memo.oldImage = select.text(2);
    }
    return memo;
}

void EventStateStore::rememberAuditLogNumber(qint64 gatewayTrackId, const QString &labOrderNumber, qint64 logNumber)
{
    Statement(*this, EnsureRow).bind(1, Direction::Gateway).bind(2, gatewayTrackId).bind(3, labOrderNumber).run();
    Statement(*this, "UPDATE tracking_rows SET audit_log_number = ?2 WHERE direction = 'gateway' AND track_id = ?1")
        .bind(1, gatewayTrackId)
        .bind(2, logNumber)
        .run();
}

void EventStateStore::rememberAuditOldImage(qint64 gatewayTrackId, const QString &labOrderNumber,
                                            const std::optional<QString> &oldImage)
{
    Statement(*this, EnsureRow).bind(1, Direction::Gateway).bind(2, gatewayTrackId).bind(3, labOrderNumber).run();
    Statement update(*this, "UPDATE tracking_rows SET audit_image_taken = 1, audit_old_image = ?2 "
                            "WHERE direction = 'gateway' AND track_id = ?1");
    update.bind(1, gatewayTrackId);
    // An absent image is stored as NULL, while audit_image_taken = 1 still records that the image
    // was taken.
    if (oldImage)
        update.bind(2, *oldImage);
    else
        update.bindNull(2);
    update.run();
}

std::optional<QStringList> EventStateStore::rowsBeforeFirstWrite(Direction direction, qint64 trackId,
                                                                 const QString &table) const
{
    Statement select(*this, "SELECT rows_json FROM rows_before_first_write WHERE direction = ?1 AND track_id = ?2 "
                            "AND target = ?3");
    // Trimming and lowercasing make " Lab_Order" and "lab_order" the same key, matching how the
    // row was stored.
    select.bind(1, direction).bind(2, trackId).bind(3, table.trimmed().toLower());
    if (!select.step())
        return std::nullopt;
    QStringList rows;
    // Text that does not parse as a JSON array gives an empty list, and a non-string element gives
    // an empty string.
    for (const QJsonValue &row : QJsonDocument::fromJson(select.text(0).toUtf8()).array())
        rows.append(row.toString());
    return rows;
}

void EventStateStore::rememberRowsBeforeFirstWrite(Direction direction, qint64 trackId, const QString &labOrderNumber,
                                                   const QString &table, const QStringList &rows)
{
    const QJsonArray json = QJsonArray::fromStringList(rows);
    WriteTransaction transaction(*this);
    Statement(*this, EnsureRow).bind(1, direction).bind(2, trackId).bind(3, labOrderNumber).run();
    // DO NOTHING keeps the rows remembered first, so a later attempt cannot replace the table's
    // state from before any attempt.
    Statement(*this, "INSERT INTO rows_before_first_write (direction, track_id, target, rows_json) "
                     "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING")
        .bind(1, direction)
        .bind(2, trackId)
        .bind(3, table.trimmed().toLower())
        .bind(4, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)))
        .run();
    transaction.commit();
}

} // namespace kgw
