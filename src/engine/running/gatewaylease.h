#pragma once

// One active gateway per pair of databases. Any number of gateways may be pointed at the same Kovra and gateway
// databases, from other machines or other program folders, so that one takes over when another dies; only the one
// that holds the lease runs passes, the others stand by.
//
// The lease is a named lock (GET_LOCK) on a session of its own in the gateway database. Its name comes from what the
// two servers say they are (@@hostname and @@port) and the two databases' names, so two gateways whose settings name
// the same server differently (a host name here, an address there) still contend for one lock. The server frees it
// when the holder's session ends, by a crash of the holder, of its machine or of the network (the session tells the
// server to give it up after a few idle seconds), or by a KILL. The holder checks its session every second and, once
// the lease is lost, raises FStopProcess: its pass ends at the next event boundary (and inside a transfer at the
// next row, which rolls the event back). A standby tries for the lock every second; once it has it, it waits a few
// seconds more before its first pass, longer than the former holder needs to notice its loss, so two gateways never
// write at once.
//
// Who holds the lease is told by the holder itself: the statement its session waits in carries its machine's name
// and its process id, which a standby reads from information_schema.PROCESSLIST (a session of the same database user,
// or one with the PROCESS privilege, can see it; otherwise the holder is only known by its session's id).

#include "engine/host/passhost.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace kgw {

struct LeaseState {
    bool decided = false;  // the lease has been tried at least once (standby until then)
    bool active = false;   // this gateway holds the lease and may run passes
    QString holder;        // "HOST (pid N)" of the active gateway (this one when active); empty when not known
    QString holderSession; // the holder's session id on the gateway server, when it is another gateway
    QString problem;       // why the lease could not be tried (a database that does not answer), empty otherwise

    // "standby: the gateway on HOST (pid N) is active", "active: ..." or why it could not be tried.
    QString text() const;
    bool operator==(const LeaseState &) const = default;
};

// A server as it names itself.
struct ServerIdentity {
    QString host; // @@hostname
    int port = 0; // @@port
    QString database;
};

class GatewayLease : public QObject {
    Q_OBJECT
public:
    static constexpr int PollMs = 1000;          // a standby tries, and the holder checks, this often
    static constexpr int TakeoverGraceMs = 2500; // from taking the lock to the first pass

    // Clears the host's FLeaseHeld: no pass runs until the lease is had.
    explicit GatewayLease(PassHost &host, QObject *parent = nullptr);
    // Stops the passes, gives the lease up and ends its thread.
    ~GatewayLease() override;

    // Starts trying for the lease on a thread of its own.
    void start();
    LeaseState state() const { return m_state; }

    // The lock's name for a pair of databases: at most 64 characters, as the server requires.
    static QString lockName(const ServerIdentity &kovra, const ServerIdentity &gateway);
    // "HOST (pid N)" of this process.
    static QString ownIdentity();

signals:
    void stateChanged(const kgw::LeaseState &state);

    // Internal: the keeper thread's news, carried to the lease's thread.
    void keeperReported(const kgw::LeaseState &state);

private:
    void keeperReport(const LeaseState &state);

    class Keeper;
    PassHost &m_host;
    LeaseState m_state;
    std::unique_ptr<Keeper> m_keeper;
    QThread *m_thread = nullptr;
};

} // namespace kgw
