#include "kovrareadahead.h"

#include "connectors/bridge.h"

namespace kgw {

KovraReadAhead::KovraReadAhead(const QString &sql, int rowsPerPacket, Prepare prepare)
    : m_prepare(std::move(prepare)), m_thread([this, sql, rowsPerPacket] { read(sql, rowsPerPacket); })
{}

KovraReadAhead::~KovraReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = false;
    }
    m_changed.notify_all();
    m_thread.join();
}

void KovraReadAhead::read(const QString &sql, int rowsPerPacket)
{
    std::exception_ptr error;
    try {
        KovraGetDataSetInPackets(sql, rowsPerPacket, [this](const QByteArray &bytes, qint64 total) {
            auto packet = std::make_unique<Packet>();
            packet->rows.SetData(bytes);
            packet->prepared = m_prepare(packet->rows, total);
            packet->total = total;
            return hand(std::move(packet));
        });
    } catch (...) { // handed to the pass, which raises it in its own thread
        error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        // Moved, not copied: this thread keeps no share of the error, so the pass that raises it is the last to
        // hold it and frees it on its own thread.
        m_error = std::move(error);
        m_ended = true;
    }
    m_changed.notify_all();
}

bool KovraReadAhead::hand(std::unique_ptr<Packet> packet)
{
    std::vector<std::unique_ptr<Packet>> givenBack; // destroyed when this returns, outside the lock
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_wanted || m_ready.size() < readyAhead; });
    givenBack.swap(m_givenBack);
    if (!m_wanted)
        return false;
    m_ready.push_back(std::move(packet));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void KovraReadAhead::giveBack(std::unique_ptr<Packet> packet)
{
    std::unique_lock lock(m_mutex);
    if (m_ended)
        return; // the read is over: destroyed here, as the lock is let go
    m_givenBack.push_back(std::move(packet));
}

std::unique_ptr<KovraReadAhead::Packet> KovraReadAhead::next()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_ended; });
    if (m_ready.empty()) {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return nullptr;
    }
    std::unique_ptr<Packet> packet = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return packet;
}

} // namespace kgw
