#pragma once

// The status endpoint of a running gateway, asked over real HTTP as a monitoring system would.

#include <QByteArray>
#include <QJsonObject>

namespace kgwtest {

struct HttpReply {
    int status = 0; // 0: no answer
    QByteArray contentType;
    QByteArray body;
};

// One GET on 127.0.0.1, read up to its Content-Length.
HttpReply httpGet(quint16 port, const QByteArray &path);

// A loopback port nothing listens on (for STATUS_PORT).
quint16 freePort();

// GET /status as JSON; empty when nothing answered.
QJsonObject status(quint16 port);

} // namespace kgwtest
