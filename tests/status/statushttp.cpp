/*
 * Speaks just enough HTTP over a loopback socket for the tests: httpGet sends one GET and splits
 * the reply at the blank line into status, content type and body, status reads /status through it
 * as JSON, and freePort picks a port for a gateway to listen on.
 */
#include "statushttp.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace kgwtest {

HttpReply httpGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray data;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (socket.waitForReadyRead(5000)) {
        data += socket.readAll();
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray &line : data.left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
        // Stops once the body has reached Content-Length; without that header it reads until five
        // seconds pass with no data.
        if (headerEnd >= 0 && length >= 0 && data.size() >= headerEnd + 4 + length)
            break;
    }
    if (headerEnd < 0)
        return {};
    HttpReply reply;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    // The second word of the status line, so "HTTP/1.1 200 OK" gives 200.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("content-type:"))
            reply.contentType = line.mid(13).trimmed();
    }
    reply.body = data.mid(headerEnd + 4);
    return reply;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port");
    return probe.serverPort();
}

QJsonObject status(quint16 port)
{
    return QJsonDocument::fromJson(httpGet(port, "/status").body).object();
}

} // namespace kgwtest
