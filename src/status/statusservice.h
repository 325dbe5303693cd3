#pragma once

#include <QObject>

#include <memory>

namespace kgw {

class GatewayRuntime;
class StatusBoard;
class StatusServer;

// The status endpoint as the window and the headless run attach it to their runtime
// (runtime.addService<StatusService>()), following its scheduler on the port of STATUS_PORT: off when that is 0
// (absent). Whether it listens is told in the host's log; a port that cannot be had is an error line, and the passes
// go on without the endpoint.
class StatusService : public QObject {
    Q_OBJECT
public:
    explicit StatusService(GatewayRuntime &runtime, QObject *parent = nullptr);
    ~StatusService() override;

    bool listening() const { return m_listening; }

private:
    std::unique_ptr<StatusBoard> m_board;
    std::unique_ptr<StatusServer> m_server; // after the board: destroyed before the board it reads
    bool m_listening = false;
};

} // namespace kgw
