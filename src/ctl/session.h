#pragma once

// One run's way to the two services: the origins in force, a deadline shared
// by every call of the run, and the checks every reply goes through.

#include "ctlservices.h"
#include "endpointprofile.h"
#include "request.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovrin::ctl {

// A reply or record that cannot be used; its text is the one line shown.
struct Failure
{
    QString text;
};

enum class Service { Node, Console };

// What makes a reply good for a caller, judged by the services' one rule.
using Check = ReplyCheck;
using ovrin::judgeReply;

// The largest reply body read from a service.
inline constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

class Session : public QObject
{
    Q_OBJECT

public:
    Session(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
            QDeadlineTimer deadline, QObject *parent = nullptr);

    // Sends one request and hands on its `data` (or a failure whose text names
    // the service, its origin and the operation).
    void call(Service service, const QString &path, const RequestOptions &options, Check check,
              Callback<QJsonValue> done);
    void get(Service service, const QString &path, Check check, Callback<QJsonValue> done)
    {
        call(service, path, RequestOptions{QStringLiteral("GET"), {}, {}}, check, std::move(done));
    }
    void post(Service service, const QString &path, const QJsonObject &body, Check check, Callback<QJsonValue> done)
    {
        call(service, path, RequestOptions{QStringLiteral("POST"), body, {}}, check, std::move(done));
    }

    // The console call `client/TotalReward` for one account, in the shape the
    // revenue lookup takes.
    void totalReward(const QJsonValue &address, QObject *context, Callback<QJsonValue> done);

    [[nodiscard]] QDeadlineTimer deadline() const { return m_deadline; }
    [[nodiscard]] const std::optional<ServiceTarget> &node() const { return m_node; }
    [[nodiscard]] const std::optional<ServiceTarget> &console() const { return m_console; }
    [[nodiscard]] CtlServices *services() const { return m_services; }

    // Whether a call to that service has failed in this run (not reached, or
    // a reply that did not pass its check).
    [[nodiscard]] bool failed(Service service) const
    {
        return service == Service::Node ? m_nodeFailed : m_consoleFailed;
    }

    // The service whose reply was handed on last: a record that then turns
    // out unusable is that service's failure.
    [[nodiscard]] std::optional<Service> lastReplied() const { return m_lastReplied; }

    // "node service at http://127.0.0.1:9091, get/running/state"
    [[nodiscard]] QString where(Service service, const QString &path) const;

private:
    CtlServices *m_services;
    std::optional<ServiceTarget> m_node;
    std::optional<ServiceTarget> m_console;
    QDeadlineTimer m_deadline;
    bool m_nodeFailed = false;
    bool m_consoleFailed = false;
    std::optional<Service> m_lastReplied;

    Callback<QJsonValue> noteFailure(Service service, Callback<QJsonValue> done);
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

// Field readers for records that must hold what a command shows. Each throws
// Failure naming the record and the field.
double numberField(const QJsonValue &record, const char *field, const QString &what);
QString textField(const QJsonValue &record, const char *field, const QString &what);
// A text or a number, for values shown as received.
QJsonValue shownField(const QJsonValue &record, const char *field, const QString &what);
QJsonObject objectOf(const QJsonValue &value, const QString &what);
QJsonArray arrayOf(const QJsonValue &value, const QString &what);

// The network lag as sent ("26ms", "0.4 s", 31) in seconds; a bare number
// is taken as milliseconds. nullopt when it does not read.
std::optional<double> lagSeconds(const QJsonValue &lag);

} // namespace ovrin::ctl
