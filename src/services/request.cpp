#include "request.h"

#include "appconfig.h"
#include "endpoints.h"
#include "logging.h"
#include "sizelimits.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ovrin {

namespace {

// A failure message quotes at most this much of an unreadable reply.
constexpr qsizetype kQuoteLimit = 200;

// JavaScript's ToNumber for a text: surrounding blanks ignored, the empty
// text is 0, decimal and hexadecimal literals and "Infinity" read, anything
// else is NaN.
double textToNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0.0;
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (decimal.match(trimmed).hasMatch())
        return trimmed.toDouble();
    // The digit class takes any hex digit for all three bases; toULongLong then rejects those the
    // base lacks, so "0b12" ends as NaN while "0xC8" gives 200. No sign is allowed, so "-0x10" is
    // NaN too.
    static const QRegularExpression radix(QStringLiteral(R"(^0([xXoObB])([0-9a-fA-F]+)$)"));
    if (const auto m = radix.match(trimmed); m.hasMatch()) {
        const QChar kind = m.captured(1).at(0).toLower();
        const int base = kind == u'x' ? 16 : kind == u'o' ? 8 : 2;
        bool ok = false;
        const qulonglong n = m.captured(2).toULongLong(&ok, base);
        return ok ? double(n) : std::nan("");
    }
    if (trimmed == u"Infinity" || trimmed == u"+Infinity")
        return INFINITY;
    if (trimmed == u"-Infinity")
        return -INFINITY;
    return std::nan("");
}

// The number a value turns into when JavaScript compares it loosely with a
// number; nullopt for null and undefined, which equal no number.
std::optional<double> looseNumber(const QJsonValue &value, bool insideArray = false)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return textToNumber(value.toString());
    case QJsonValue::Bool:
        // A boolean inside an array is converted through its text "true"/"false".
        return insideArray ? std::nan("") : (value.toBool() ? 1.0 : 0.0);
    case QJsonValue::Array: {
        // An array compares through its text: the elements joined by ",".
        const QJsonArray array = value.toArray();
        if (array.isEmpty())
            return 0.0;
        if (array.size() > 1)
            return std::nan("");
        const QJsonValue only = array.at(0);
        if (only.isNull() || only.isUndefined())
            return 0.0;
        // [200] and ["200"] both give 200, as does a nested [[200]]; insideArray turns [true] into
        // NaN, though a bare true is 1.
        return looseNumber(only, true);
    }
    case QJsonValue::Object:
        return std::nan("");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return insideArray ? std::optional<double>(0.0) : std::nullopt;
    }
    return std::nullopt;
}

// Long text keeps its first 200 characters and gains its full length: 5000 characters end in "…
// (5000 characters)".
QString quoteText(const QString &text)
{
    if (text.size() <= kQuoteLimit)
        return text;
    return text.left(kQuoteLimit) + QStringLiteral("… (%1 characters)").arg(text.size());
}

QString optionsForLog(const RequestOptions &options)
{
    QJsonObject json;
    json[QStringLiteral("method")] = options.method;
    // A POST shows its body even when empty, because relayRequestFor sends it even then; another
    // method shows one only if it was filled.
    if (!options.body.isEmpty() || options.method == u"POST")
        json[QStringLiteral("body")] = options.body;
    if (!options.headers.isEmpty()) {
        QJsonObject headers;
        for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
            headers[it.key()] = it.value();
        json[QStringLiteral("headers")] = headers;
    }
    return jsonForLog(json);
}

shell::RelayRequest relayRequestFor(const QString &method, const QString &url, const RequestOptions &options)
{
    shell::RelayRequest request;
    request.method = method;
    request.url = url;
    request.headers = options.headers;
    if (method == u"POST")
        request.body = QJsonValue(options.body);
    request.timeoutMs = appConfig().requestTimeoutMs;
    return request;
}

// Runs on the relay's reply thread: the reply text decoded. With `forLog`,
// its over-long texts are cut and the log's form of it written while off the
// main thread.
Expected<RelayResult> toRelayResult(Expected<shell::RelayResponse> response, bool forLog)
{
    if (!response)
        return Expected<RelayResult>::failure(response.error());
    auto data = decodeReplyText(response.value().status, response.value().data);
    response.value().data.clear();
    if (!data)
        return Expected<RelayResult>::failure(data.error());
    const int status = response.value().status;
    QJsonValue value = std::move(data.value());
    if (forLog) {
        // No screen shows that much of one text, and nothing is sent back that
        // long: a hostile size stops here, before it is copied about.
        CutValue cut = cutLongValues(value, limits().maxReplyTextChars, limits().maxReplyListElements);
        value = std::move(cut.value);
        if (cut.longest.text > 0)
            qCWarning(lcNet).noquote() << "a reply text of" << cut.longest.text << "characters is cut to"
                                       << limits().maxReplyTextChars << "from" << response.value().url;
        if (cut.longest.list > 0)
            qCWarning(lcNet).noquote() << "a reply list of" << cut.longest.list << "elements is cut to"
                                       << limits().maxReplyListElements << "from" << response.value().url;
    }
    RelayResult result{std::move(response.value()), status >= 200 && status <= 299, std::move(value), {}};
    if (forLog && lcNet().isDebugEnabled())
        result.dataForLog = jsonForLog(result.data);
    return result;
}

} // namespace

// Lower-cases the whole path, then puts the service path and the target before it, each only if
// missing. With service path "/api/", "/Get/State" becomes "/get/state", then "/api//get/state",
// then "/api/get/state", and last the target goes in front.
QString buildServiceUrl(const ServiceTarget &service, const QString &path)
{
    QString url = path.toLower();
    if (!url.startsWith(service.path)) {
        url = service.path + url;
        // Must come before the target is added, or the "//" after its scheme would shrink as well.
        url.replace(QStringLiteral("//"), QStringLiteral("/"));
    }
    if (!url.startsWith(service.target))
        url = service.target + url;
    return url;
}

std::optional<QJsonValue> parseJsonValue(const QString &text, QString *error)
{
    // QJsonDocument takes only arrays and objects at the top level: wrap the
    // text in an array and accept exactly one element.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &parseError);
    // Counting the elements rejects what the brackets alone would let through: empty text becomes
    // [] with none, and "1,2" becomes [1,2] with two.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a single JSON value");
        return std::nullopt;
    }
    return doc.array().at(0);
}

// JSON text gives its value at every status. For other text the status decides: at 200 to 299 an
// empty text becomes {} and the rest is a failure, while at 502, say, "Bad gateway" comes back as
// a JSON string. Neither {} nor a string passes isGoodReply.
Expected<QJsonValue> decodeReplyText(int status, const QString &text)
{
    if (auto value = parseJsonValue(text))
        return *value;
    if (status >= 200 && status <= 299) {
        if (text.isEmpty())
            return QJsonValue(QJsonObject());
        return Expected<QJsonValue>::failure(QStringLiteral("reply is not JSON: %1").arg(quoteText(text)));
    }
    return QJsonValue(text);
}

// Accepts 200, "200", " 2e2 " and [200] alike. A missing code is undefined, which gives nullopt
// and so false.
bool codeIs200(const QJsonValue &code)
{
    const auto number = looseNumber(code);
    return number && *number == 200.0;
}

Expected<QJsonValue> judgeReply(const QJsonValue &reply, ReplyCheck check)
{
    if (!reply.isObject())
        return Expected<QJsonValue>::failure(QStringLiteral("the reply is not a JSON object"));
    const QJsonValue code = reply.toObject().value(QLatin1String("code"));
    if (!codeIs200(code))
        return Expected<QJsonValue>::failure(
            code.isUndefined() ? QStringLiteral("the reply has no code")
                               : QStringLiteral("the service answered code %1").arg(jsonForLog(code)));
    const QJsonValue data = replyData(reply);
    switch (check) {
    case ReplyCheck::Data:
        if (!isTruthy(data))
            return Expected<QJsonValue>::failure(QStringLiteral("the reply holds no data"));
        break;
    case ReplyCheck::CodeOnly:
        break;
    case ReplyCheck::Number:
        if (!data.isDouble())
            return Expected<QJsonValue>::failure(QStringLiteral("the reply's data is not a number"));
        break;
    case ReplyCheck::Text:
        if (!data.isString())
            return Expected<QJsonValue>::failure(QStringLiteral("the reply's data is not a text"));
        break;
    }
    return data;
}

bool isGoodReply(const QJsonValue &reply, bool readsData)
{
    return judgeReply(reply, readsData ? ReplyCheck::Data : ReplyCheck::CodeOnly).ok();
}

bool isTruthy(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    }
    return false;
}

// A value that is no object and a missing name both give Undefined, so lookups can be chained
// without checks between them.
QJsonValue jsonMember(const QJsonValue &value, const char *name)
{
    return value.isObject() ? value.toObject().value(QLatin1String(name)) : QJsonValue(QJsonValue::Undefined);
}

QJsonValue replyData(const QJsonValue &reply) { return jsonMember(reply, "data"); }

void RequestLayer::send(const shell::RelayRequest &request, bool forLog, QObject *context, Callback<RelayResult> done)
{
    m_shell.relayRequestDecoded<RelayResult>(
        request, context,
        [forLog](Expected<shell::RelayResponse> response) { return toRelayResult(std::move(response), forLog); },
        std::move(done));
}

void RequestLayer::relayPost(const QString &url, const RequestOptions &options, QObject *context,
                             std::function<void(std::optional<RelayResult>)> done)
{
    qCDebug(lcNet).noquote() << "relayPost" << url << optionsForLog(options);
    send(relayRequestFor(QStringLiteral("POST"), url, options), true, context,
         [url, done](Expected<RelayResult> result) {
             if (!result) {
                 qCWarning(lcNet).noquote() << "relayPost error" << result.error();
                 return done(std::nullopt);
             }
             qCDebug(lcNet).noquote() << "relayPost res" << url << result.value().dataForLog;
             done(std::move(result.value()));
         });
}

void RequestLayer::relayGet(const QString &url, const RequestOptions &options, QObject *context,
                            Callback<RelayResult> done)
{
    qCDebug(lcNet).noquote() << "relayGet" << url << optionsForLog(options);
    send(relayRequestFor(QStringLiteral("GET"), url, options), true, context,
         [url, done](Expected<RelayResult> result) {
             if (result)
                 qCDebug(lcNet).noquote() << "relayGet res" << url << result.value().dataForLog;
             done(std::move(result));
         });
}

void RequestLayer::fetchActive(const char *entry, const QString &path, const RequestOptions &options, QObject *context,
                               Callback<QJsonValue> done)
{
    m_endpoints.whenReady(context, [=, this] {
        QPointer<QObject> guard(context);
        auto fail = [guard, done](const QString &error) {
            qCCritical(lcNet).noquote() << "Error:" << error;
            // Failures found before anything is sent still reach the caller
            // later, never from inside the call that started the request.
            QMetaObject::invokeMethod(
                qApp ? static_cast<QObject *>(qApp) : guard.data(),
                [guard, done, error] {
                    if (guard)
                        done(Expected<QJsonValue>::failure(error));
                },
                Qt::QueuedConnection);
        };
        const auto service = m_endpoints.activeProfile().service(entry);
        if (!service)
            return fail(QStringLiteral("the endpoint profile has no usable `%1` entry (target and path)")
                            .arg(QLatin1String(entry)));
        const QString url = buildServiceUrl(*service, path);
        if (options.method == u"POST") {
            relayPost(url, options, context, [done, url](std::optional<RelayResult> result) {
                if (!result) {
                    const QString error = QStringLiteral("relayPost returned no response for %1").arg(url);
                    qCCritical(lcNet).noquote() << "Error:" << error;
                    return done(Expected<QJsonValue>::failure(error));
                }
                done(result->data);
            });
        } else {
            relayGet(url, options, context, [done](Expected<RelayResult> result) {
                if (!result) {
                    qCCritical(lcNet).noquote() << "Error:" << result.error();
                    return done(Expected<QJsonValue>::failure(result.error()));
                }
                done(result.value().data);
            });
        }
    });
}

void RequestLayer::fetchAt(const ServiceTarget &service, const QString &path, const RequestOptions &options,
                           QDeadlineTimer deadline, qint64 maxReplyBytes, bool redirectsWithinOrigin, QObject *context,
                           Callback<QJsonValue> done)
{
    shell::RelayRequest request = relayRequestFor(options.method == u"POST" ? QStringLiteral("POST")
                                                                            : QStringLiteral("GET"),
                                                  buildServiceUrl(service, path), options);
    if (!deadline.isForever())
        request.timeoutMs = int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
    request.maxReplyBytes = maxReplyBytes;
    request.redirectsWithinOrigin = redirectsWithinOrigin;
    send(request, false, context, [done](Expected<RelayResult> result) {
        if (!result)
            return done(Expected<QJsonValue>::failure(result.error()));
        done(std::move(result.value().data));
    });
}

void RequestLayer::fetch(const char *entry, const RequestTarget &target, const QString &path,
                         const RequestOptions &options, QObject *context, Callback<QJsonValue> done)
{
    if (target.activeProfile)
        return fetchActive(entry, path, options, context, std::move(done));
    fetchAt(target.service, path, options, target.deadline, target.maxReplyBytes, target.redirectsWithinOrigin, context,
            std::move(done));
}

void RequestLayer::FetchLocal(const QString &path, const RequestOptions &options, QObject *context,
                              Callback<QJsonValue> done)
{
    fetchActive("local_api", path, options, context, std::move(done));
}

void RequestLayer::FetchConsole(const QString &path, const RequestOptions &options, QObject *context,
                                Callback<QJsonValue> done)
{
    fetchActive("console_api", path, options, context, std::move(done));
}

} // namespace ovrin
