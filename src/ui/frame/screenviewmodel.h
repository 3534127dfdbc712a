#pragma once

#include "services.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovrin {

// What every screen's view-model shares: the services it is handed and the
// `loading` flag. Requests are sent with requestContext() as their context,
// so that taking the services away (a closing screen) drops every reply still
// under way.
class ScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ovrin::Services *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit ScreenViewModel(QObject *parent = nullptr);

    [[nodiscard]] Services *services() const { return m_services; }
    // Setting other services, or none, first drops the replies of requests
    // sent so far.
    void setServices(Services *services);

    [[nodiscard]] bool loading() const { return m_loading; }

Q_SIGNALS:
    void servicesChanged();
    void loadingChanged();

protected:
    void setLoading(bool loading);
    // The context object for requests; replaced, with its pending replies,
    // whenever the services change.
    [[nodiscard]] QObject *requestContext() const { return m_requests; }
    // The workerAddress step of the screens that need the node's own
    // account: asks the node for its worker record and hands `next` the
    // worker account, or nothing when the call failed or the reply was not
    // good. The caller writes the step's log line.
    void requestWorkerAccount(std::function<void(std::optional<QJsonValue>)> next);

private:
    QPointer<Services> m_services;
    QObject *m_requests = nullptr;
    bool m_loading = false;
};

} // namespace ovrin
