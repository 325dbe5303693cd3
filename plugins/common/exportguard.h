#pragma once

// The connector libraries' side of the C interface: results go out through KgwOut, and no exception ever crosses
// the boundary.

#include "connectors/connector_abi.h"
#include "threadsessions.h"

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

// Runs an export's body: KGW_STATUS_OK when it returns, otherwise the status of what it threw, with the message
// written to `error`: a database that could not be reached before the work began (KGW_STATUS_NOT_CONNECTED) or that
// stopped answering during it (KGW_STATUS_UNREACHABLE), or any other error (KGW_STATUS_FAILED).
template <typename Body> int guardedExport(KgwOut *error, Body &&body) noexcept
{
    try {
        body();
        return KGW_STATUS_OK;
    } catch (const SessionUnavailable &e) {
        writeOut(error, QByteArray(e.what()));
        return KGW_STATUS_NOT_CONNECTED;
    } catch (const SessionLost &e) {
        writeOut(error, QByteArray(e.what()));
        return KGW_STATUS_UNREACHABLE;
    } catch (const std::bad_alloc &) {
        writeOut(error, QByteArrayLiteral("Out of memory"));
    } catch (const std::exception &e) {
        writeOut(error, QByteArray(e.what()));
    } catch (...) { // the C boundary: nothing may cross it, whatever was thrown
        writeOut(error, QByteArrayLiteral("Unknown error in the connector library"));
    }
    return KGW_STATUS_FAILED;
}

} // namespace kgw::plugin
