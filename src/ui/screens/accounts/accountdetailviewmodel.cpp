/*
 * Fetches the income records of one account a single time and hands the accepted rows to a paged
 * table.
 */
#include "accountdetailviewmodel.h"

#include "consoleservice.h"
#include "logging.h"
#include "request.h"

namespace ovrin {

AccountDetailViewModel::AccountDetailViewModel(QObject *parent) : ScreenViewModel(parent), m_table(this)
{
    m_table.setFields(columns());
}

QStringList AccountDetailViewModel::columns()
{
    return {QStringLiteral("time"), QStringLiteral("type"), QStringLiteral("income")};
}

void AccountDetailViewModel::setRouteId(const QString &routeId)
{
    if (m_routeId == routeId)
        return;
    m_routeId = routeId;
    Q_EMIT routeIdChanged();
}

void AccountDetailViewModel::load()
{
    if (!services())
        return;
    if (m_loaded)
        return;
    // Set before the request goes out, so a second call sends nothing while the reply is under
    // way, nor after a failure. The route id must therefore be in place before load().
    m_loaded = true;
    setLoading(true);
    // Step `Income`: it writes no entry line, only its reply.
    services()->console().incomeRecord(m_routeId, requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok()) {
            qCInfo(lcUi).noquote() << "Income res" << jsonForLog(reply.value());
            // A reply without good rows leaves the table as it was.
            if (auto rows = goodRecordRows(reply.value()))
                m_table.setRows(std::move(*rows));
        }
        setLoading(false);
    });
}

} // namespace ovrin
