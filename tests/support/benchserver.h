#pragma once

// The MariaDB a benchmark runs against: the one on $KGW_TEST_DB_PORT when that is set, otherwise a server of the
// benchmark's own, started with scripts/test-db in a temporary folder and stopped again at the end.

#include <QTemporaryDir>

#include <memory>

namespace kgwtest {

class BenchServer {
public:
    // `sourceDir` holds scripts/test-db. Throws kgw::Error when no server could be started.
    explicit BenchServer(const QString &sourceDir);
    ~BenchServer();
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;

private:
    int run(const QString &command);

    QString m_script;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace kgwtest
