#pragma once

#include "config/gwconfig.h"

#include <QString>

struct st_mysql;

namespace kgw::ui {

// One MySQL client connection that stays open until it is closed or opened again (the configuration dialog's
// MyConnectionTest). Opened as every session of the program is (TCP, TLS as the settings ask, see mysqlconnect.h),
// with the "tis620" connection character set and a short connect time-out, so a dead host costs seconds, not
// minutes.
class ServerConnection {
public:
    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // Closes a connection still open, then connects. Empty on success, otherwise the client's error text.
    QString open(const ConnectionSettings &settings);
    void close();
    bool isOpen() const { return m_mysql != nullptr; }

private:
    ::st_mysql *m_mysql = nullptr;
};

} // namespace kgw::ui
