#include "eventtransaction.h"

#include "connectors/bridge.h"

namespace kgw {

EventTransaction::EventTransaction(Database database) : m_database(database)
{
    if (RecordingWrites()) {
        m_held = true;
        return;
    }
    m_open = m_held = database == Database::Kovra ? KovraBeginTransaction() : GatewayBeginTransaction();
}

EventTransaction::~EventTransaction()
{
    if (!m_open)
        return;
    try {
        if (m_database == Database::Kovra)
            KovraEndTransaction(false);
        else
            GatewayEndTransaction(false);
    } catch (const std::exception &) {
        // A destructor must not throw. A rollback that cannot reach its session needs none: the transaction went
        // with the session.
    }
}

void EventTransaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_database == Database::Kovra)
        KovraEndTransaction(true);
    else
        GatewayEndTransaction(true);
}

} // namespace kgw
