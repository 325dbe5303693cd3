#pragma once

// One connector call's preparation: load the library (see librarylocations.h for where it is looked for), look up the
// export and run the connection test of the library's database. The library stays loaded while the object lives and
// is unloaded by its destructor, so an export that fails still leaves nothing behind.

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
    ~ConnectorCall();
    ConnectorCall(const ConnectorCall &) = delete;
    ConnectorCall &operator=(const ConnectorCall &) = delete;

    // Empty when the call can be made.
    std::optional<SkipReason> skipReason() const { return m_skip; }
    QString skipMessage() const { return m_skipMessage; }
    [[noreturn]] void raiseSkip() const;

    template <typename Fn> Fn function() const { return reinterpret_cast<Fn>(m_function); }

private:
    void load(const QString &baseName);
    void skip(SkipReason reason, const QString &message);

    SharedLibrary m_library;
    void (*m_function)() = nullptr;
    std::optional<SkipReason> m_skip;
    QString m_skipMessage;
};

// Raises the export's message as std::runtime_error when `status` is non-zero.
void checkExportStatus(int status, const QString &message, const char *exportName);

} // namespace kgw
