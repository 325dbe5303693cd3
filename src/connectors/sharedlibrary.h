#pragma once

// A run-time loaded library, opened and closed straight through the platform. The platform counts opens per process,
// so one holder's close never unmaps the library under another holder on another thread. (QLibrary keeps a count of
// its own on top, and under concurrent load and unload it was seen to close a library that another thread had just
// been handed.)

#include <QString>

namespace kgw {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // `file` is a path or a bare file name for the platform's search. Every symbol is bound at once, so a library
    // with a missing dependency fails here instead of ending the process at its first call.
    bool open(const QString &file);
    bool isOpen() const { return m_handle != nullptr; }
    QString errorString() const { return m_error; }
    void *symbol(const char *name) const;
    void close();

private:
    void *m_handle = nullptr;
    QString m_error;
};

} // namespace kgw
