/*
 * Serves the StatusBoard's snapshot over HTTP through QHttpServer, with two GET routes that format
 * the current snapshot on each request. listen binds a TCP server of its own to the loopback
 * address and hands it to QHttpServer only after it listens, keeping the error text otherwise.
 */
#include "statusserver.h"

#include "statusboard.h"
#include "statusformat.h"

#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QTcpServer>

namespace kgw {

StatusServer::StatusServer(const StatusBoard &board, QObject *parent) : QObject(parent), m_board(board)
{
    // Each request formats the snapshot anew through m_board, so the board must outlive this
    // server.
    m_http.route(QStringLiteral("/status"), QHttpServerRequest::Method::Get, [this] {
        return QHttpServerResponse(QByteArrayLiteral("application/json"),
                                   QJsonDocument(statusJson(m_board.snapshot())).toJson(QJsonDocument::Indented));
    });
    m_http.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                   metricsText(m_board.snapshot()));
    });
}

bool StatusServer::listen(quint16 port)
{
    // A socket of our own, so that a port already in use is told with its reason.
    auto *socket = new QTcpServer(&m_http);
    // The socket is a child of m_http; on failure it is deleted at once, so a failed listen leaves
    // nothing bound.
    if (!socket->listen(QHostAddress::LocalHost, port)) {
        m_error = socket->errorString();
        delete socket;
        return false;
    }
    m_http.bind(socket);
    return true;
}

} // namespace kgw
