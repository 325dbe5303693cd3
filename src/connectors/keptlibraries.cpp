#include "connectors/keptlibraries.h"

#include <map>
#include <memory>
#include <mutex>

namespace kgw {

SharedLibrary *keptLibrary(const QString &key, const std::function<QString()> &locate, QString &error)
{
    static std::mutex mutex;
    // Never destroyed: a library must not be unloaded while a thread that used it may still end and close the
    // sessions it keeps there.
    static auto *libraries = new std::map<QString, std::unique_ptr<SharedLibrary>>;

    const std::lock_guard lock(mutex);
    if (auto kept = libraries->find(key); kept != libraries->end())
        return kept->second.get();
    const QString file = locate();
    if (file.isEmpty()) {
        // Nothing to load: the platform would hand back the program itself for an empty name.
        error = QStringLiteral("no file to load");
        return nullptr;
    }
    auto library = std::make_unique<SharedLibrary>();
    if (!library->open(file)) {
        error = library->errorString();
        return nullptr;
    }
    return libraries->emplace(key, std::move(library)).first->second.get();
}

} // namespace kgw
