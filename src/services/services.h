#pragma once

#include "consoleservice.h"
#include "endpoints.h"
#include "nodeservice.h"
#include "request.h"

#include <QObject>

namespace ovrin {

namespace shell {
class ShellServices;
}

// Everything the screens and the command line call on: the endpoint profiles
// with the environment file, the request layer and the node and console
// operations. The entry point creates one over the shell services and hands
// it to whoever needs it; tests build their own against the simulator.
// Main thread only. Qt Core and Qt Network only.
class Services : public QObject
{
    Q_OBJECT

public:
    explicit Services(shell::ShellServices &shell, QObject *parent = nullptr);
    ~Services() override;

    [[nodiscard]] shell::ShellServices &shell() const { return m_shell; }
    [[nodiscard]] Endpoints &endpoints() { return m_endpoints; }
    [[nodiscard]] RequestLayer &request() { return m_request; }
    [[nodiscard]] NodeService &node() { return m_node; }
    [[nodiscard]] ConsoleService &console() { return m_console; }

private:
    shell::ShellServices &m_shell;
    Endpoints m_endpoints;
    RequestLayer m_request;
    NodeService m_node;
    ConsoleService m_console;
};

} // namespace ovrin
