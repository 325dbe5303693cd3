#pragma once

#include "dataset/clientdataset.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kgw {

// The packets of a Kovra select read on a thread of their own, one step ahead of the pass that works them: while the
// pass pairs and writes a packet, the next is read, opened and prepared. Only `readyAhead` packets wait, so memory
// stays bounded whatever the table's size. The reading thread has a Kovra session of its own, opened for the read and
// closed when it ends; the read belongs to no transaction, as a pass's reads of whole tables never do.
// Made, asked and destroyed by one thread (the pass's); `prepare` runs on the reading thread and must touch nothing
// else the pass uses but what it only reads.
class KovraReadAhead {
public:
    struct Packet {
        ClientDataSet rows; // opened from the library's packet
        QString prepared;   // what `prepare` made of the rows
        qint64 total = 0;   // the rows of the whole select, as the library counted them before the first packet
    };
    // Given a packet's rows and the rows of the whole select.
    using Prepare = std::function<QString(ClientDataSet &rows, qint64 total)>;

    KovraReadAhead(const QString &sql, int rowsPerPacket, Prepare prepare);
    // Ends the read where it is (packets not taken are dropped) and waits for the thread.
    ~KovraReadAhead();
    KovraReadAhead(const KovraReadAhead &) = delete;
    KovraReadAhead &operator=(const KovraReadAhead &) = delete;

    // The next packet, waiting for it; null after the last. What ended the read (the library's error, a database that
    // stopped answering, a packet that cannot be opened) is raised here once the packets before it were taken.
    std::unique_ptr<Packet> next();
    // A packet the pass is done with (after SwapData, the rows it let go): destroyed on the reading thread, whose
    // memory it is, while the read goes on; otherwise here.
    void giveBack(std::unique_ptr<Packet> packet);

private:
    static constexpr size_t readyAhead = 2;

    void read(const QString &sql, int rowsPerPacket);
    bool hand(std::unique_ptr<Packet> packet); // false when the pass wants no more

    Prepare m_prepare;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Packet>> m_ready;
    std::vector<std::unique_ptr<Packet>> m_givenBack;
    bool m_ended = false; // the reading thread is done
    bool m_wanted = true; // false once the pass wants no more packets
    std::exception_ptr m_error;
    std::thread m_thread; // last: started once everything above is in place
};

} // namespace kgw
