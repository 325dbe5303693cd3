#pragma once

// The connector libraries' side of the C interface: results go out through KgwOut, and no exception ever crosses
// the boundary.

#include "connectors/connector_abi.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <new>

namespace kgw::plugin {

inline void writeOut(KgwOut *out, const QByteArray &bytes)
{
    if (out && out->put)
        out->put(out->ctx, bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QString textArgument(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Runs an export's body: 0 when it returns, 1 with the message written to `error` when it throws.
template <typename Body> int guardedExport(KgwOut *error, Body &&body) noexcept
{
    try {
        body();
        return 0;
    } catch (const std::bad_alloc &) {
        writeOut(error, QByteArrayLiteral("Out of memory"));
    } catch (const std::exception &e) {
        writeOut(error, QByteArray(e.what()));
    } catch (...) {
        writeOut(error, QByteArrayLiteral("Unknown error in the connector library"));
    }
    return 1;
}

} // namespace kgw::plugin
