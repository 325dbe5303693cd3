#pragma once

// What the program remembers about tracking rows between passes, in a small SQLite database in the program folder
// (kovragw-events.db), never in the hospital's databases: how often a row failed and why, whether it is parked, and
// the numbers already drawn for it that have not reached their tables yet (an accept number, an audit row's log
// number and the audit's old image), so that a retry reuses them instead of drawing again.
//
// Every call opens no transaction longer than itself; other processes (kovragw-ctl events, the events window) read
// and write the same file meanwhile. Errors are kgw::Error naming the file.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kgw {

enum class Direction { Kovra, Gateway };
QString directionName(Direction direction); // "kovra" / "gateway"
std::optional<Direction> directionFromName(const QString &name);

struct FailureRecord {
    Direction direction = Direction::Kovra;
    qint64 trackId = 0;
    QString labOrderNumber;
    int attempts = 0;
    QDateTime firstFailure;
    QDateTime lastFailure;
    QString lastError;
    bool parked = false;
};

// The audit row a gateway tracking row has begun: its drawn log number and the Kovra image taken before the write-back.
struct AuditMemo {
    std::optional<qint64> logNumber;
    bool oldImageTaken = false;
    std::optional<QString> oldImage; // taken, and none: the Kovra side held no row of the lab order
};

class EventStateStore {
public:
    // Opens (and creates) the file at `path`, the program folder's kovragw-events.db when empty.
    explicit EventStateStore(const QString &path = QString());
    ~EventStateStore();
    EventStateStore(const EventStateStore &) = delete;
    EventStateStore &operator=(const EventStateStore &) = delete;

    static QString defaultPath();
    QString path() const { return m_path; }

    // A counted failure: attempts + 1, last error and time. True when this failure parked the row (attempts reached
    // `maxAttempts`); a parked row stays parked until retried.
    bool recordFailure(Direction direction, qint64 trackId, const QString &labOrderNumber, const QString &error,
                       int maxAttempts);
    // The row was delivered: everything remembered about it goes.
    void forget(Direction direction, qint64 trackId);
    // Rows no longer pending in their database (delivered by someone, or deleted) are forgotten.
    void forgetAllBut(Direction direction, const QSet<qint64> &pendingTrackIds);

    QSet<qint64> parkedIds(Direction direction) const;
    QList<FailureRecord> failures() const; // rows with at least one failure, parked ones included
    std::optional<FailureRecord> failure(Direction direction, qint64 trackId) const;

    // Back to zero attempts and not parked; false when the row had no record.
    bool retry(Direction direction, qint64 trackId);
    int retryAllParked();
    // Parked by hand (the operator's choice): passes skip it until it is retried.
    void park(Direction direction, qint64 trackId, const QString &labOrderNumber, const QString &reason);

    std::optional<qint64> acceptNumber(qint64 gatewayTrackId) const;
    void rememberAcceptNumber(qint64 gatewayTrackId, const QString &labOrderNumber, qint64 number);

    AuditMemo auditMemo(qint64 gatewayTrackId) const;
    void rememberAuditLogNumber(qint64 gatewayTrackId, const QString &labOrderNumber, qint64 logNumber);
    void rememberAuditOldImage(qint64 gatewayTrackId, const QString &labOrderNumber,
                               const std::optional<QString> &oldImage);

    // The rows that a table which cannot roll back held of a tracking row's work before its first write there (each
    // row as one image of all its values, see EarlierWrites); nothing when that work never wrote there. The first
    // record stays: a retry compares with the table as it was before any attempt.
    std::optional<QStringList> rowsBeforeFirstWrite(Direction direction, qint64 trackId, const QString &table) const;
    void rememberRowsBeforeFirstWrite(Direction direction, qint64 trackId, const QString &labOrderNumber,
                                      const QString &table, const QStringList &rows);

private:
    class Statement;
    class WriteTransaction;
    void exec(const char *sql);
    [[noreturn]] void raise(const QString &what) const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    mutable std::map<std::string, sqlite3_stmt *> m_statements; // prepared, by their text
};

} // namespace kgw
