/*
 * Puts the work on the environment file behind one object that a command can call, passing each
 * request on to the shared `Endpoints`. The start-up reading is begun once per object and can be
 * waited for, while the later load, update and clear answer through callbacks. Load and update
 * hand over the settings profile as it stands when the answer arrives, and both writes first turn
 * their deadline into a lock wait.
 */
#include "ctlservices.h"

#include "endpoints.h"
#include "services.h"
#include "shellservices.h"

#include <QPointer>

#include <algorithm>
#include <climits>

namespace ovrin::ctl {

namespace {

int lockWait(QDeadlineTimer deadline)
{
    // A deadline without end reports -1 ms remaining, which the clamp would turn into 0, no wait
    // at all, so it is handled first. An expired deadline gives 0.
    return deadline.isForever() ? INT_MAX : int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

} // namespace

CtlServices::CtlServices(Services &services, QObject *parent) : QObject(parent), m_services(services) {}

void CtlServices::initEnv(std::function<void()> done)
{
    Endpoints &endpoints = m_services.endpoints();
    if (endpoints.envReady())
        return done();
    // The waiter is registered before the reading starts, so the reading cannot finish ahead of
    // it. When readEnvAhead() has already run, the next call does nothing.
    endpoints.whenReady(this, std::move(done));
    readEnvAhead();
}

void CtlServices::readEnvAhead()
{
    if (m_envRequested)
        return;
    m_envRequested = true;
    m_services.endpoints().initEnv();
}

EndpointProfile CtlServices::activeProfile() const { return m_services.endpoints().activeProfile(); }

std::optional<QString> CtlServices::initProblem() const { return m_services.endpoints().initProblem(); }

EndpointProfile CtlServices::preset() { return buildTimePreset(); }

void CtlServices::loadEnv(QObject *context, std::function<void(bool, EndpointProfile, const QString &)> done)
{
    m_services.endpoints().loadEnv(context, [this, done](bool completed, const QString &problem) {
        done(completed, m_services.endpoints().settingsProfile(), problem);
    });
}

void CtlServices::updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QDeadlineTimer deadline,
                            QObject *context,
                            std::function<void(Endpoints::Update, EndpointProfile, const QString &)> done)
{
    Endpoints &endpoints = m_services.endpoints();
    endpoints.setEnvLockWait(lockWait(deadline));
    endpoints.updateEnv(std::move(change), context, [this, done](Endpoints::Update outcome, const QString &problem) {
        done(outcome, m_services.endpoints().settingsProfile(), problem);
    });
}

void CtlServices::updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QDeadlineTimer deadline,
                            QObject *context, std::function<void(Endpoints::Update, EndpointProfile)> done)
{
    // Naming the three-argument std::function type picks the overload above, which does the work;
    // this one only drops the problem text.
    updateEnv(std::move(change), deadline, context,
              std::function<void(Endpoints::Update, EndpointProfile, const QString &)>(
                  [done](Endpoints::Update outcome, EndpointProfile profile, const QString &) {
                      done(outcome, std::move(profile));
                  }));
}

void CtlServices::clearEnv(QDeadlineTimer deadline, QObject *context, std::function<void(QString)> done)
{
    Endpoints &endpoints = m_services.endpoints();
    endpoints.setEnvLockWait(lockWait(deadline));
    // The settings profile goes back to the preset before the removal is asked for, whether or not
    // the removal then succeeds.
    endpoints.setSettingsProfile(buildTimePreset());
    endpoints.clearEnv(context, std::move(done));
}

RequestLayer &CtlServices::request() const { return m_services.request(); }

} // namespace ovrin::ctl
