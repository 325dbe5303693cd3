#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace kgw {

// One running instance per program folder: the window and the headless run each hold kovragw.lock in the folder
// while they run passes, so two of them never forward the same event or draw two accept numbers for one request.
// A lock left behind by a process that has died is taken over.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this process holds the lock now (also when it held it already).
    bool acquire();
    // Why acquire() failed: names the lock file and the process that holds it.
    QString refusal() const { return m_refusal; }

    static QString lockFilePath();

private:
    bool takeOverDamagedLock();

    std::unique_ptr<QLockFile> m_file;
    QString m_refusal;
};

} // namespace kgw
