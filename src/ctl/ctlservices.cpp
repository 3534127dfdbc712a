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
    return deadline.isForever() ? INT_MAX : int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

} // namespace

CtlServices::CtlServices(Services &services, QObject *parent) : QObject(parent), m_services(services) {}

void CtlServices::initEnv(std::function<void()> done)
{
    Endpoints &endpoints = m_services.endpoints();
    if (endpoints.envReady())
        return done();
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

EndpointProfile CtlServices::preset() { return buildTimePreset(); }

void CtlServices::loadEnv(QObject *context, std::function<void(bool, EndpointProfile)> done)
{
    m_services.endpoints().loadEnv(
        context, [this, done](bool completed) { done(completed, m_services.endpoints().settingsProfile()); });
}

void CtlServices::updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QDeadlineTimer deadline,
                            QObject *context, std::function<void(Endpoints::Update, EndpointProfile)> done)
{
    Endpoints &endpoints = m_services.endpoints();
    endpoints.setEnvLockWait(lockWait(deadline));
    endpoints.updateEnv(std::move(change), context, [this, done](Endpoints::Update outcome) {
        done(outcome, m_services.endpoints().settingsProfile());
    });
}

void CtlServices::clearEnv(QDeadlineTimer deadline, QObject *context, std::function<void(QString)> done)
{
    Endpoints &endpoints = m_services.endpoints();
    endpoints.setEnvLockWait(lockWait(deadline));
    endpoints.setSettingsProfile(buildTimePreset());
    endpoints.clearEnv(context, std::move(done));
}

void CtlServices::fetch(const ServiceTarget &service, const QString &path, const RequestOptions &options, int timeoutMs,
                        qint64 maxReplyBytes, QObject *context, Callback<QJsonValue> done)
{
    shell::RelayRequest request;
    request.method = options.method == u"POST" ? QStringLiteral("POST") : QStringLiteral("GET");
    request.url = buildServiceUrl(service, path);
    request.headers = options.headers;
    if (request.method == u"POST")
        request.body = QJsonValue(options.body);
    request.timeoutMs = std::max(1, timeoutMs);
    request.maxReplyBytes = maxReplyBytes;
    request.redirectsWithinOrigin = m_redirectsWithinOrigin;
    m_services.shell().relayRequest(request, context, [done](Expected<shell::RelayResponse> response) {
        if (!response)
            return done(Expected<QJsonValue>::failure(response.error()));
        done(decodeReplyText(response.value().status, response.value().data));
    });
}

} // namespace ovrin::ctl
