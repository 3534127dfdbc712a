#pragma once

#include "expected.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The services that the user interface calls. Every call returns at once; the
// result or the failure text arrives later through the callback, on the main
// thread, in the order in which the work completes. The callback is dropped
// when the context object has been destroyed before the result arrives.

namespace ovrin::shell {

// Builds the scopes from the current user's folders. The services do it on
// first use; start-up calls it early so that the scopes are fixed before the
// window opens. Later calls change nothing. Main thread, after the
// application object exists.
void buildScopes();

// ---- HTTP relay -----------------------------------------------------------

struct RelayRequest
{
    QString method;                   // upper-cased before sending
    QString url;                      // absolute http or https URL
    QMap<QString, QString> headers;   // added to the request
    std::optional<QJsonValue> body;   // sent as JSON when given
    int timeoutMs = 0;                // 0: no time-out (the relay's own default)
    qint64 maxReplyBytes = 0;         // a larger reply body fails; 0: AppConfig::maxReplyBytes
};

struct RelayResponse
{
    QString url;                              // the URL that finally answered
    int status = 0;                           // HTTP status code
    QMap<QString, QString> headers;           // one value per name (lower-case names)
    QMap<QString, QStringList> rawHeaders;    // every value of a repeated name
    QString data;                             // body decoded with the content type's charset, else UTF-8
};

// Sends one request. The network objects of the request are children of
// `context`: destroying the context aborts the request and drops the callback.
void relayRequest(const RelayRequest &request, QObject *context, Callback<RelayResponse> done);

// ---- Home-folder files ----------------------------------------------------
// Paths are relative to the user's home folder and use "/" as separator.

void homeExists(const QString &path, QObject *context, Callback<bool> done);
void homeMakeDir(const QString &path, QObject *context, Callback<Done> done);
void homeRemoveDir(const QString &path, bool recursive, QObject *context, Callback<Done> done);
void homeReadText(const QString &path, QObject *context, Callback<QString> done);
void homeWriteText(const QString &path, const QString &contents, QObject *context, Callback<Done> done);

// ---- Version and commands -------------------------------------------------

void appVersion(QObject *context, Callback<QString> done);

// Runs an application command by name with named arguments.
void invokeCommand(const QString &name, const QJsonObject &args, QObject *context, Callback<QString> done);

} // namespace ovrin::shell
