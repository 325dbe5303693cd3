#pragma once

#include <QHttpServer>
#include <QObject>
#include <QString>

namespace kgw {

class StatusBoard;

// The status over HTTP, on 127.0.0.1 only (anyone on the machine may read it; nobody else can reach it):
//   GET /status   the board as JSON
//   GET /metrics  the board as Prometheus text
// Anything else is 404. Requests are answered on the board's thread from what the board holds.
class StatusServer : public QObject {
    Q_OBJECT
public:
    explicit StatusServer(const StatusBoard &board, QObject *parent = nullptr);

    // False when the port cannot be had; error() says why.
    bool listen(quint16 port);
    QString error() const { return m_error; }

private:
    const StatusBoard &m_board;
    QHttpServer m_http;
    QString m_error;
};

} // namespace kgw
