#pragma once

// What the terminal program asks of the service layer, in one place: the
// environment file through the same profile code as the window, and the
// request layer with the targets its node and console services are built
// over, an origin given per run or per probe (the exporter probes many
// nodes, so the origin cannot come from one profile).

#include "endpointprofile.h"
#include "endpoints.h"
#include "expected.h"
#include "request.h"

#include <QDeadlineTimer>
#include <QJsonValue>
#include <QObject>

#include <functional>

namespace ovrin {
class Services;
}

namespace ovrin::ctl {

class CtlServices : public QObject
{
    Q_OBJECT

public:
    explicit CtlServices(Services &services, QObject *parent = nullptr);

    // Reads the environment file into the active profile, as the window does
    // at start; `done` runs once that has finished (the built-in preset stays
    // in force when there is no file or it cannot be read).
    void initEnv(std::function<void()> done);
    // Starts that reading now, with no one waiting yet; initEnv() then only
    // waits for it.
    void readEnvAhead();
    [[nodiscard]] EndpointProfile activeProfile() const;
    // Why the reading at start could not read the file; nullopt when it
    // read it or found none.
    [[nodiscard]] std::optional<QString> initProblem() const;
    // The built-in preset of this build.
    [[nodiscard]] static EndpointProfile preset();

    // The settings screen's operations on the environment file, in the same
    // one-at-a-time queue and under the same writers' lock: loadEnv answers
    // whether reading completed and the profile read (the preset when there
    // is no file); updateEnv reads the file and writes `change` of its profile
    // as one step; clearEnv removes the folder and answers why it could not.
    // A write waits for another writer's lock until `deadline`. Each answers
    // the reason when it could not do its work.
    void loadEnv(QObject *context,
                 std::function<void(bool completed, EndpointProfile profile, const QString &problem)> done);
    void updateEnv(
        std::function<EndpointProfile(EndpointProfile)> change, QDeadlineTimer deadline, QObject *context,
        std::function<void(Endpoints::Update outcome, EndpointProfile profile, const QString &problem)> done);
    void updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QDeadlineTimer deadline, QObject *context,
                   std::function<void(Endpoints::Update outcome, EndpointProfile profile)> done);
    void clearEnv(QDeadlineTimer deadline, QObject *context, std::function<void(QString problem)> done);

    // The requests of a run go through the services' request layer, to the
    // service at `service` (none: no address is set) before `deadline`, in
    // a reply body of no more than `maxReplyBytes`.
    [[nodiscard]] RequestLayer &request() const;
    [[nodiscard]] RequestTarget targetAt(const std::optional<ServiceTarget> &service, QDeadlineTimer deadline,
                                         qint64 maxReplyBytes) const
    {
        return RequestTarget::at(service, deadline, maxReplyBytes, m_redirectsWithinOrigin);
    }
    // From now on a request follows redirects within its origin only (the
    // exporter's: the origin it was asked to probe is the one it reaches).
    void keepRedirectsWithinOrigin() { m_redirectsWithinOrigin = true; }

private:
    Services &m_services;
    bool m_redirectsWithinOrigin = false;
    bool m_envRequested = false;
};

} // namespace ovrin::ctl
