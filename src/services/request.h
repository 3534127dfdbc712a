#pragma once

#include "endpointprofile.h"
#include "expected.h"
#include "shellservices.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ovrin {

// What a caller passes with a request.
struct RequestOptions
{
    QString method; // "POST" sends a POST; anything else a GET
    QJsonObject body; // sent with a POST only
    QMap<QString, QString> headers; // added to the request
};

// The relay's response with the decoded body.
struct RelayResult
{
    shell::RelayResponse response; // its body text is let go once decoded into `data`
    bool ok = false; // status from 200 to 299
    QJsonValue data; // the decoded reply body
    QString dataForLog; // `data` as the log shows it, when the request layer's debug lines are on
};

// Builds the URL of `path` under a service entry: the path lower-cased, the
// base path put in front (collapsing "//" only then), then the origin.
QString buildServiceUrl(const ServiceTarget &service, const QString &path);

// Decodes a reply body: JSON whatever the status; otherwise an empty 2xx body
// is an empty object, another 2xx body a failure quoting it, and any other
// status gives the text itself.
Expected<QJsonValue> decodeReplyText(int status, const QString &text);

// Parses any JSON text, scalars included, as JavaScript's JSON.parse would.
std::optional<QJsonValue> parseJsonValue(const QString &text, QString *error = nullptr);

// The loose comparison `code == 200`: the number 200, or a value whose text
// reads as 200 ("200", " 200 ", [200]).
bool codeIs200(const QJsonValue &code);

// A JSON value read as a yes or no the way a script's `if (value)` reads it:
// false for undefined, null, false, 0 and "", true for anything else.
bool isTruthy(const QJsonValue &value);

// What a caller needs of a reply before it uses it.
enum class ReplyCheck {
    Data, // code 200 and `data` present (none of null, false, 0 or "")
    CodeOnly, // code 200; `data` handed on as it is, possibly undefined
    Number, // code 200 and `data` a number, 0 included (a rate of an idle node)
    Text, // code 200 and `data` a text, the empty text included (no account in use)
};

// The one rule for judging a reply: an object whose `code` is 200 and whose
// `data` passes `check`. Hands back the `data`, or the reason it cannot be used.
Expected<QJsonValue> judgeReply(const QJsonValue &reply, ReplyCheck check);

// judgeReply() as a yes or no: ReplyCheck::Data when the caller reads `data`,
// ReplyCheck::CodeOnly when it tests only `code`.
bool isGoodReply(const QJsonValue &reply, bool readsData = true);

// The member `name` of a JSON value, as a script reading `value.name` sees it:
// undefined when the value is not an object or has no such member.
QJsonValue jsonMember(const QJsonValue &value, const char *name);

// The reply's `data` member (undefined when the reply is not an object).
QJsonValue replyData(const QJsonValue &reply);

// A reply value cut to size, and what was cut.
struct CutValue
{
    QJsonValue value;
    struct Longest
    {
        qsizetype text = 0; // the length of the longest text cut, 0 when none was
        qsizetype list = 0; // the length of the longest list cut, 0 when none was
    } longest;
};

// A reply value whose texts are each no longer than `textLimit` characters
// and whose lists, at any depth, each hold no more than `listLimit` elements.
// A longer text keeps its first `textLimit` - 1 characters (never half of a
// surrogate pair) followed by "…"; a longer list keeps its first `listLimit`.
// A text in the part of a list that is dropped counts among the texts cut.
CutValue cutLongValues(const QJsonValue &value, qsizetype textLimit, qsizetype listLimit);

// Compact JSON text of a value for the diagnostic log. A text longer than
// kLogChars characters is cut there and ends with the marker
// "… [cut: longer than N characters]".
QString jsonForLog(const QJsonValue &value);
// A value as a log line shows it after its label: a text as itself, every
// control character in it written as a JSON escape so that it stays on its
// line and cannot pass for a line of its own; any other value as jsonForLog.
QString valueForLog(const QJsonValue &value);
// The same for a list given by its length and elements, written without
// building the list.
QString jsonListForLog(qsizetype count, const std::function<QJsonValue(qsizetype)> &element);
inline constexpr qsizetype kLogChars = 65536;

// Compact JSON text of any value, scalars included, whatever its length.
QString jsonText(const QJsonValue &value);

class Endpoints;

// Where the requests of a node or console service go, and how long and large
// their replies may be.
struct RequestTarget
{
    // True: the service's entry of the active profile, read afresh at every
    // request once the environment file has been read; failures are logged
    // as "Error:" (FetchLocal, FetchConsole). False: `service`, whatever the
    // active profile says, and nothing is logged (fetchAt).
    bool activeProfile = true;
    ServiceTarget service; // an empty origin: no address is set, every request fails
    // The reply must have come before this (at least 1 ms from the start of
    // each request; forever: the configured time-out), in a body of no more
    // than `maxReplyBytes` (0: the relay's default), following redirects
    // within the origin asked only when `redirectsWithinOrigin`.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    qint64 maxReplyBytes = 0;
    bool redirectsWithinOrigin = false;

    // The service at `service` (none: no address is set) before `deadline`.
    static RequestTarget at(const std::optional<ServiceTarget> &service, QDeadlineTimer deadline,
                            qint64 maxReplyBytes = 0, bool redirectsWithinOrigin = false)
    {
        return {false, service.value_or(ServiceTarget{}), deadline, maxReplyBytes, redirectsWithinOrigin};
    }
};

// The request layer: every request to the node and console services goes
// through it. It builds the URL from the active profile or a given target,
// sets the time-out, logs, and decodes the reply by the one rule above.
class RequestLayer
{
public:
    RequestLayer(shell::ShellServices &shell, Endpoints &endpoints) : m_shell(shell), m_endpoints(endpoints) {}

    // The relay calls. relayPost hands back nothing on failure, relayGet the
    // failure text.
    void relayPost(const QString &url, const RequestOptions &options, QObject *context,
                   std::function<void(std::optional<RelayResult>)> done);
    void relayGet(const QString &url, const RequestOptions &options, QObject *context, Callback<RelayResult> done);

    // Requests to the node service (`local_api`) and the console service
    // (`console_api`) of the active profile. They return the reply value or
    // fail with an error, which they log as "Error:". Requests wait until the
    // environment file has been read at start-up. Destroying `context`
    // abandons the request and drops its callback.
    void FetchLocal(const QString &path, const RequestOptions &options, QObject *context, Callback<QJsonValue> done);
    void FetchConsole(const QString &path, const RequestOptions &options, QObject *context, Callback<QJsonValue> done);

    // One request to the service reached at `service`, whatever the active
    // profile says, its reply decoded by the same rule. It must be answered
    // before `deadline` (at least 1 ms from now), in a body of no more than
    // `maxReplyBytes`; with `redirectsWithinOrigin` it follows redirects
    // within the origin asked only. Nothing is logged: the caller reports.
    void fetchAt(const ServiceTarget &service, const QString &path, const RequestOptions &options,
                 QDeadlineTimer deadline, qint64 maxReplyBytes, bool redirectsWithinOrigin, QObject *context,
                 Callback<QJsonValue> done);

    // FetchLocal or FetchConsole (`entry` "local_api" or "console_api") for
    // the active profile's target, else fetchAt with the target's limits.
    void fetch(const char *entry, const RequestTarget &target, const QString &path, const RequestOptions &options,
               QObject *context, Callback<QJsonValue> done);

private:
    // The one way out to the relay: `request` sent, its reply decoded on the
    // relay's reply thread; with `forLog`, over-long texts and lists are cut
    // to the size limits and the log's form of the value is prepared.
    void send(const shell::RelayRequest &request, bool forLog, QObject *context, Callback<RelayResult> done);
    void fetchActive(const char *entry, const QString &path, const RequestOptions &options, QObject *context,
                     Callback<QJsonValue> done);

    shell::ShellServices &m_shell;
    Endpoints &m_endpoints;
};

} // namespace ovrin
