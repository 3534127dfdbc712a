#include "screenviewmodel.h"

namespace ovrin {

ScreenViewModel::ScreenViewModel(QObject *parent) : QObject(parent), m_requests(new QObject(this)) {}

void ScreenViewModel::setServices(Services *services)
{
    if (m_services == services)
        return;
    // Callbacks are tied to their context: a new one leaves the old replies
    // with nobody to call, and the opening they belonged to ends with them.
    delete m_requests;
    m_requests = new QObject(this);
    m_services = services;
    m_openingSteps = 0;
    setLoading(false);
    Q_EMIT servicesChanged();
}

void ScreenViewModel::load()
{
    if (!services() || m_loaded)
        return;
    m_loaded = true;
    // Held over the whole start, so that a step failing at once does not
    // end the opening before the next has started.
    openingStepStarted();
    open();
    openingStepEnded();
}

void ScreenViewModel::openingStepStarted()
{
    if (m_openingSteps++ == 0)
        setLoading(true);
}

void ScreenViewModel::openingStepEnded()
{
    if (m_openingSteps > 0 && --m_openingSteps == 0)
        setLoading(false);
}

void ScreenViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ScreenViewModel::started(const Step &step)
{
    if (step.logsIn)
        qCInfo(lcUi).noquote() << lineOf(step.name, "in", step.in);
    if (step.atOpening)
        openingStepStarted();
}

bool ScreenViewModel::replied(const Step &step, const Expected<QJsonValue> &envelope)
{
    if (!envelope)
        return false;
    if (step.logsReply)
        qCInfo(lcUi).noquote() << lineOf(step.name, "res", {jsonForLog(envelope.value())});
    return true;
}

QString ScreenViewModel::lineOf(const char *name, const char *what, const QStringList &values)
{
    QString line = QLatin1String(name) + u' ' + QLatin1String(what);
    for (const QString &value : values)
        line += u' ' + value;
    return line;
}

} // namespace ovrin
