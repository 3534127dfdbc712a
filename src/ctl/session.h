#pragma once

// One run's way to the two services: the origins in force and a deadline
// shared by every call of the run.

#include "consoleservice.h"
#include "ctlservices.h"
#include "endpointprofile.h"
#include "nodeservice.h"

#include <QDeadlineTimer>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovrin::ctl {

// The largest reply body read from a service.
inline constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

class Session : public QObject
{
    Q_OBJECT

public:
    Session(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
            QDeadlineTimer deadline, QObject *parent = nullptr);

    // The node and console services at the run's origins, each call answered
    // before the deadline; a failure's text names the service, its origin and
    // the operation. The session is the context of the commands' calls.
    [[nodiscard]] NodeService &nodeService() { return m_nodeService; }
    [[nodiscard]] ConsoleService &consoleService() { return m_consoleService; }

    [[nodiscard]] QDeadlineTimer deadline() const { return m_deadline; }
    [[nodiscard]] const std::optional<ServiceTarget> &node() const { return m_node; }
    [[nodiscard]] const std::optional<ServiceTarget> &console() const { return m_console; }
    [[nodiscard]] CtlServices *services() const { return m_services; }

private:
    CtlServices *m_services;
    std::optional<ServiceTarget> m_node;
    std::optional<ServiceTarget> m_console;
    QDeadlineTimer m_deadline;
    NodeService m_nodeService;
    ConsoleService m_consoleService;
};

// Calls `all` once every slot handed out has been called. Slots are taken
// before any of them can run; `arm()` ends the handing out.
class Join : public std::enable_shared_from_this<Join>
{
public:
    static std::shared_ptr<Join> create(std::function<void()> all);
    std::function<void()> slot();
    void arm();

private:
    std::function<void()> m_all;
    int m_open = 0;
    bool m_armed = false;
    void check();
};

// The network lag as sent ("26ms", "0.4 s", 31) in seconds; a bare number
// is taken as milliseconds. nullopt when it does not read.
std::optional<double> lagSeconds(const QJsonValue &lag);

} // namespace ovrin::ctl
