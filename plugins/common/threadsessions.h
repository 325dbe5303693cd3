#pragma once

// The database sessions of a connector library: one per database and thread, opened by the first call that needs it
// and kept for the calls after it (a thread's sessions close when the thread ends). Settings are read from
// gwconfig.xml again only when the file changed, and a change opens a fresh session, so new settings take effect at
// the next call. Instead of a connection test before every call:
//   - a read runs on the kept session; if that turns out to be gone, the session is opened again once and the read
//     runs again;
//   - a write runs on a session that answered within the last second, or that answers a ping, or a fresh one; if it
//     is lost during the write, what the write did is unknown and it is not run again.
// A session that cannot be opened raises SessionUnavailable (nothing was done); a session lost during a call that
// cannot go on raises SessionLost. A read that has handed rows over already raises SessionLost itself when its
// session is lost, so that it is not run again. While a call runs, a call of the same thread to the same database
// (from a receiver of packets) is refused.

#include "config/error.h"
#include "config/gwconfig.h"

#include <functional>
#include <string>

namespace kgw::plugin {

class MySqlSession;

// The settings could not be read, or the server refused or did not answer: the call did nothing. The message is the
// reason alone (the file's fault or the client's message); the source is the database ("Kovra", "gateway").
class SessionUnavailable : public Outage {
public:
    SessionUnavailable(ConfigSection section, const std::string &utf8);
};

// The server stopped answering during the call. The message is the client's.
class SessionLost : public Outage {
public:
    SessionLost(ConfigSection section, const std::string &utf8);
};

void withReadSession(ConfigSection section, const std::function<void(MySqlSession &)> &read);
void withWriteSession(ConfigSection section, const std::function<void(MySqlSession &)> &write);

// A transaction held open on the thread's session across calls: the writes between begin and end go in it. While it
// is held the session is neither checked nor replaced (that would lose the transaction); a session lost meanwhile
// makes every call until the end raise SessionLost. Ending without one held does nothing.
void beginHeldTransaction(ConfigSection section);
void endHeldTransaction(ConfigSection section, bool commit);
// For a call that needs no statement, only a database that answers.
void requireAnsweringDatabase(ConfigSection section);

} // namespace kgw::plugin
