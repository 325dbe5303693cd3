#pragma once

// The writes of one event to one database stand or fall together: between the start of an EventTransaction and its
// commit(), every write the calling thread makes to that database goes into one transaction of its connector
// library's session. A transaction that ends without commit() (an error, a stop request) is rolled back, and nothing
// of the event stays behind in a table that can roll back. Tables that cannot (MyISAM, Aria, MEMORY) keep what was
// written; the passes see to it that a retry does not write those rows again.
//
// While a dry run records the writes nothing reaches the database, so nothing is held and nothing needs to be.

#include "writegate.h"

namespace kgw {

class EventTransaction {
public:
    explicit EventTransaction(Database database);
    ~EventTransaction();
    EventTransaction(const EventTransaction &) = delete;
    EventTransaction &operator=(const EventTransaction &) = delete;

    // False when the library cannot hold a transaction: its writes then stand each on its own.
    bool held() const { return m_held; }
    // Writes the event's rows for good. A commit whose outcome is not known (the session was lost) raises
    // ConnectorSkipped; whether the rows are there is then found out by the event's retry.
    void commit();

private:
    Database m_database;
    bool m_held = false;
    bool m_open = false; // a transaction of the library's is open
};

} // namespace kgw
