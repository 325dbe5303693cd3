#include "connectors/keptlibraries.h"

#include <map>
#include <memory>
#include <mutex>

namespace kgw {

SharedLibrary *keptLibrary(const QString &file, QString &error)
{
    static std::mutex mutex;
    // Never destroyed: a library must not be unloaded while a thread that used it may still end and close the
    // sessions it keeps there.
    static auto *libraries = new std::map<QString, std::unique_ptr<SharedLibrary>>;

    const std::lock_guard lock(mutex);
    if (auto kept = libraries->find(file); kept != libraries->end())
        return kept->second.get();
    auto library = std::make_unique<SharedLibrary>();
    if (!library->open(file)) {
        error = library->errorString();
        return nullptr;
    }
    return libraries->emplace(file, std::move(library)).first->second.get();
}

} // namespace kgw
