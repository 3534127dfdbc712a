// The console's record lists (`client/TasksPerDay`, `client/GlobalTasksPerDay`,
// `client/TaskReward`, `client/IncomeRecord`) and their rows, with the day
// window and the merge of the owner's and the network's daily rows.
// Input: the owner's reply, a NUL, the network's reply.

#include "consoleservice.h"
#include "records.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initRecords();
    return 0;
}

namespace {

std::optional<QJsonArray> rowsOf(const QByteArray &body)
{
    const auto reply = ovrin::decodeReplyText(200, QString::fromUtf8(body));
    return reply ? ovrin::goodRecordRows(reply.value()) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [ownerBody, networkBody] = fuzz::splitAtNul(fuzz::bytes(data, size));
    const auto owner = rowsOf(ownerBody);
    if (!owner)
        return 0;
    const auto list = ovrin::RecordList::fromJson(
        ovrin::replyData(ovrin::decodeReplyText(200, QString::fromUtf8(ownerBody)).value()));
    FUZZ_CHECK(list.hasRows && list.rows.size() == owner->size());
    (void)ovrin::displayAsReceived(list.total);

    for (const QJsonValue &row : *owner) {
        FUZZ_CHECK(row.isObject());
        const QJsonObject object = row.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            fuzz::showField(it.value());
        (void)ovrin::localDayOf(object.value(QLatin1String(ovrin::fields::time)));
    }

    const auto window = ovrin::globalTasksWindow(*owner);
    FUZZ_CHECK(bool(window)
               == (!owner->isEmpty() && ovrin::localDayOf(ovrin::jsonMember(owner->first(), ovrin::fields::time))));
    if (window) {
        // 23:59:59.999 of a local day, in UTC: always 24 characters ending in "Z".
        const QString &end = window.value().endTime;
        FUZZ_CHECK(end.endsWith(u'Z'));
    }

    const auto network = rowsOf(networkBody);
    const QJsonArray merged = ovrin::mergeDailyRows(*owner, network ? *network : QJsonArray());
    FUZZ_CHECK(merged.size() == owner->size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const QJsonObject row = merged.at(i).toObject();
        FUZZ_CHECK(row.value(QLatin1String(ovrin::fields::time))
                   == owner->at(i).toObject().value(QLatin1String(ovrin::fields::time)));
        fuzz::showField(row.value(QLatin1String(ovrin::fields::globalTasks)));
        fuzz::showField(row.value(QLatin1String(ovrin::fields::globalWorkload)));
    }
    return 0;
}
