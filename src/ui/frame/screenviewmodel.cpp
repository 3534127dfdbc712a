/*
 * Gives a screen its services and a disposable context object for its requests, so that replacing
 * the services also cuts off the callbacks still waiting.
 */
#include "screenviewmodel.h"

#include "nodeservice.h"
#include "request.h"

namespace ovrin {

ScreenViewModel::ScreenViewModel(QObject *parent) : QObject(parent), m_requests(new QObject(this)) {}

void ScreenViewModel::setServices(Services *services)
{
    if (m_services == services)
        return;
    // Callbacks are tied to their context: a new one leaves the old replies
    // with nobody to call.
    delete m_requests;
    m_requests = new QObject(this);
    m_services = services;
    // Emitted last, so that a slot already finds the new services and a fresh context when it
    // sends a request.
    Q_EMIT servicesChanged();
}

void ScreenViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ScreenViewModel::requestWorkerAccount(std::function<void(std::optional<QJsonValue>)> next)
{
    services()->node().getWorkerInfo(requestContext(), [next = std::move(next)](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value()))
            return next(std::nullopt);
        next(WorkerInfo::fromJson(replyData(reply.value())).workerAcc);
    });
}

} // namespace ovrin
