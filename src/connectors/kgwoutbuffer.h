#pragma once

// The host's end of a KgwOut: the connector writes its result or error message into a QByteArray that the host owns.

#include "connectors/connector_abi.h"

#include <QByteArray>

namespace kgw {

class OutBuffer {
public:
    OutBuffer() : m_out{&OutBuffer::append, &m_bytes} {}
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;

    KgwOut *out() { return &m_out; }
    const QByteArray &bytes() const { return m_bytes; }
    QString text() const { return QString::fromUtf8(m_bytes); }

private:
    static void append(void *ctx, const char *bytes, size_t size)
    {
        static_cast<QByteArray *>(ctx)->append(bytes, static_cast<qsizetype>(size));
    }

    QByteArray m_bytes;
    KgwOut m_out;
};

} // namespace kgw
