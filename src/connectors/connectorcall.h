#pragma once

// One connector call's preparation: the library (see librarylocations.h for where it is looked for; loaded once and
// kept, see keptlibraries.h) and its export. Whether the database answers is found out by the library during the
// call, on the session it keeps: an export that could not reach its database returns KGW_STATUS_NOT_CONNECTED or
// KGW_STATUS_UNREACHABLE, which skippedBy turns into the call's skip.

#include "connectors/bridge.h"
#include "connectors/sharedlibrary.h"

#include <QString>

#include <optional>

namespace kgw {

enum class ConnectorDatabase { Kovra, Gateway };

struct ConnectorExport {
    const char *library;    // base name without suffix: "kovracon"
    const char *exportName; // "Kovra_gwGetDataSet"
    ConnectorDatabase database;
};

class ConnectorCall {
public:
    explicit ConnectorCall(const ConnectorExport &target);
    ConnectorCall(const ConnectorCall &) = delete;
    ConnectorCall &operator=(const ConnectorCall &) = delete;

    // Empty when the call can be made (or, after skippedBy, when it was).
    std::optional<SkipReason> skipReason() const { return m_skip; }
    QString skipMessage() const { return m_skipMessage; }
    // What did not answer: the library file, or the database ("Kovra", "gateway").
    QString skipSource() const { return m_skipSource; }
    [[noreturn]] void raiseSkip() const;

    template <typename Fn> Fn function() const { return reinterpret_cast<Fn>(m_function); }

    // True when the export's `status` says that its database could not be reached; the call then counts as skipped
    // with `reason` (the library's message) in its skip message.
    bool skippedBy(int status, const QString &reason);

private:
    void load(const QString &baseName);
    void skip(SkipReason reason, const QString &source, const QString &message);

    const ConnectorExport &m_target;
    SharedLibrary *m_library = nullptr; // kept for the life of the process
    void (*m_function)() = nullptr;
    std::optional<SkipReason> m_skip;
    QString m_skipMessage;
    QString m_skipSource;
};

// Raises the export's message as kgw::Error when `status` is non-zero.
void checkExportStatus(int status, const QString &message, const char *exportName);

} // namespace kgw
