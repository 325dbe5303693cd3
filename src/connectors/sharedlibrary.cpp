/*
 * Loads a library through dlopen, looks up its symbols and unloads it, keeping the platform's
 * message when loading fails.
 */
#include "connectors/sharedlibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace kgw {

bool SharedLibrary::open(const QString &file)
{
    // Any library already held is released first, so reopening drops the old handle.
    close();
    dlerror(); // clear a stale message
    m_handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *message = dlerror();
        m_error = message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error");
    }
    return m_handle != nullptr;
}

void *SharedLibrary::symbol(const char *name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace kgw
