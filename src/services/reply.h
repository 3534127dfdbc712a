#pragma once

#include "expected.h"
#include "request.h"

#include <QJsonValue>

#include <functional>
#include <utility>

namespace ovrin {

// What a typed call of the node or console service hands back.
template <typename T>
struct Reply
{
    // The whole reply as received (normally a `ResponseEnvelope`), for the
    // "res" log lines; or why none came.
    Expected<QJsonValue> envelope;
    // The reply judged by the operation's one rule (judgeReply() with its
    // ReplyCheck) and read into T; or why it cannot be used: the envelope's
    // failure, or the reason judgeReply() gives.
    Expected<T> value;
};

template <typename T>
using ReplyCallback = std::function<void(Reply<T>)>;

// The reply `envelope` judged with `check` and its `data` read by `read`.
// A failed envelope's text is handed on as it is; `prefix` goes before the
// reason a reply is not good.
template <typename T, typename Read>
Reply<T> judgedReply(Expected<QJsonValue> envelope, ReplyCheck check, const Read &read, const QString &prefix = {})
{
    if (!envelope) {
        QString error = envelope.error();
        return {std::move(envelope), Expected<T>::failure(std::move(error))};
    }
    auto data = judgeReply(envelope.value(), check);
    if (!data)
        return {std::move(envelope), Expected<T>::failure(prefix + data.error())};
    Expected<T> value(read(data.value()));
    return {std::move(envelope), std::move(value)};
}

} // namespace ovrin
