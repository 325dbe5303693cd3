#include "threadsessions.h"

#include "mysqlsession.h"

#include "config/filewatch.h"

#include <mysql.h>

#include <chrono>
#include <memory>

namespace kgw::plugin {

SessionUnavailable::SessionUnavailable(ConfigSection section, const std::string &utf8)
    : Outage(DatabaseName(section), utf8)
{}

SessionLost::SessionLost(ConfigSection section, const std::string &utf8) : Outage(DatabaseName(section), utf8) {}

namespace {

using Clock = std::chrono::steady_clock;

// A session that answered this recently is taken to be there still.
constexpr auto trustedIdle = std::chrono::seconds(1);

struct Slot {
    FileWatch config; // gwconfig.xml, as the session's settings were read from it
    std::unique_ptr<MySqlSession> session;
    Clock::time_point lastAnswer;
    bool holding = false; // a transaction is held open across calls
    bool busy = false;    // a call is running on the session (a read hands its rows over while they arrive)
};

Slot &slotOf(ConfigSection section)
{
    thread_local Slot perDatabase[2];
    return perDatabase[section == ConfigSection::Kovra ? 0 : 1];
}

void open(Slot &slot, ConfigSection section)
{
    slot.session.reset();
    try {
        slot.session = std::make_unique<MySqlSession>(ReadConnectionSettings(section));
    } catch (const Error &e) { // the settings, or the server's refusal
        throw SessionUnavailable(section, e.what());
    }
    slot.lastAnswer = Clock::now();
}

// The thread's session of `section`: the kept one while gwconfig.xml is unchanged (with `confirmed`, only when it
// answered lately or answers a ping now), otherwise a fresh one.
MySqlSession &sessionOf(ConfigSection section, bool confirmed)
{
    Slot &slot = slotOf(section);
    // Only a receiver of packets can call in again while a call runs. The session is in the middle of a result then:
    // a statement on it would break the read, and replacing it would pull it from under the read.
    if (slot.busy)
        throw Error("The database's session is still handing over the rows of a read on this thread; a receiver of "
                    "its packets cannot call the same database");
    if (slot.holding) {
        if (!slot.session)
            throw SessionLost(section, "The session of the transaction held open was lost");
        return *slot.session;
    }
    const bool configChanged = slot.config.changed(ConfigFilePath());
    if (slot.session && !configChanged) {
        if (!confirmed || Clock::now() - slot.lastAnswer < trustedIdle)
            return *slot.session;
        if (slot.session->ping()) {
            slot.lastAnswer = Clock::now();
            return *slot.session;
        }
    }
    open(slot, section);
    return *slot.session;
}

// Runs `work` and notes when the session last answered. A lost session is closed and raises its error again.
void run(ConfigSection section, MySqlSession &session, const std::function<void(MySqlSession &)> &work)
{
    Slot &slot = slotOf(section);
    struct Busy {
        bool &flag;
        explicit Busy(bool &f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    };
    try {
        const Busy busy(slot.busy);
        work(session);
    } catch (const MySqlError &e) {
        if (isConnectionLoss(e.code()))
            slot.session.reset();
        else
            slot.lastAnswer = Clock::now();
        throw;
    } catch (const SessionLost &) {
        slot.session.reset();
        throw;
    }
    slot.lastAnswer = Clock::now();
}

} // namespace

void withReadSession(ConfigSection section, const std::function<void(MySqlSession &)> &read)
{
    try {
        run(section, sessionOf(section, false), read);
        return;
    } catch (const MySqlError &e) {
        if (!isConnectionLoss(e.code()))
            throw;
    }
    try {
        run(section, sessionOf(section, false), read);
    } catch (const MySqlError &e) {
        if (isConnectionLoss(e.code()))
            throw SessionLost(section, e.what());
        throw;
    }
}

void withWriteSession(ConfigSection section, const std::function<void(MySqlSession &)> &write)
{
    try {
        run(section, sessionOf(section, true), write);
    } catch (const MySqlError &e) {
        if (isConnectionLoss(e.code()))
            throw SessionLost(section, e.what());
        throw;
    }
}

void requireAnsweringDatabase(ConfigSection section)
{
    sessionOf(section, true);
}

void beginHeldTransaction(ConfigSection section)
{
    Slot &slot = slotOf(section);
    if (slot.holding)
        throw Error("a transaction is held already");
    withWriteSession(section, [](MySqlSession &session) {
        session.exec(QByteArrayLiteral("START TRANSACTION"));
        session.setHoldsTransaction(true);
    });
    slot.holding = true;
}

void endHeldTransaction(ConfigSection section, bool commit)
{
    Slot &slot = slotOf(section);
    if (!slot.holding)
        return;
    slot.holding = false;
    if (!slot.session) {
        if (commit)
            throw SessionLost(section, "The session of the transaction held open was lost; nothing of it was written");
        return;
    }
    MySqlSession &session = *slot.session;
    session.setHoldsTransaction(false);
    if (!commit) {
        mysql_rollback(session.handle());
        return;
    }
    // On the held session itself: whatever became of gwconfig.xml meanwhile, the transaction lives there.
    try {
        run(section, session, [](MySqlSession &held) { held.exec(QByteArrayLiteral("COMMIT")); });
    } catch (const MySqlError &e) {
        if (isConnectionLoss(e.code()))
            throw SessionLost(section, e.what());
        throw;
    }
}

} // namespace kgw::plugin
