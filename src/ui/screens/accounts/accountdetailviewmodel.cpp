/*
 * Fetches the income records of one account in a single opening step and puts them in the table,
 * whose columns are fixed at construction.
 */
#include "accountdetailviewmodel.h"
#include "headstart.h"

#include "consoleservice.h"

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
    // Only stored here: open() reads the id when load() runs, so a later change sends no new
    // request.
    m_routeId = routeId;
    Q_EMIT routeIdChanged();
}

void AccountDetailViewModel::open()
{
    // Step `Income`: it writes no entry line, only its reply.
    step({.name = "Income", .logsIn = false, .logsReply = true}, call(&ConsoleService::incomeRecord, m_routeId),
         [this](RecordList list) {
             // A reply without rows leaves the table as it was.
             if (list.hasRows)
                 m_table.setRows(std::move(list.rows));
         });
}

namespace {
const HeadStart::Registration<AccountDetailViewModel> kViewModel{"AccountDetail"};
} // namespace

} // namespace ovrin
