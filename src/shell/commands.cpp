// The version service and the command bridge.

#include "appconfig.h"
#include "shellservices.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace ovrin::shell {
namespace {

// How a JSON reader names a value of the wrong type.
QString describe(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean `%1`").arg(v.toBool() ? u"true" : u"false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The bound lies below 2^63, about 9.223e18, so the cast to qint64 cannot overflow. 3.0
        // gives integer `3`, while 3.5, 1e19 and infinity go on to the floating point form.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return QStringLiteral("integer `%1`").arg(qint64(d));
        return QStringLiteral("floating point `%1`").arg(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case QJsonValue::String:
        return QStringLiteral("string \"%1\"").arg(v.toString());
    case QJsonValue::Array:
        return QStringLiteral("sequence");
    case QJsonValue::Object:
        return QStringLiteral("map");
    }
    return QStringLiteral("value");
}

// A missing key and a value of the wrong type give different texts after the same prefix. Other
// keys in `args` are ignored.
Expected<QString> greet(const QJsonObject &args)
{
    const QString prefix = QStringLiteral("invalid args `name` for command `greet`: ");
    const auto it = args.constFind(QLatin1String("name"));
    if (it == args.constEnd())
        return Expected<QString>::failure(prefix + QStringLiteral("command greet missing required key name"));
    // A null that is present ends up here, not in the missing-key case, and is reported as
    // `invalid type: null, expected a string`.
    if (!it->isString())
        return Expected<QString>::failure(prefix + QStringLiteral("invalid type: ") + describe(*it)
                                          + QStringLiteral(", expected a string"));
    // A single arg() call puts the name in, so a `%1` inside it stays as typed.
    return QStringLiteral("Hello, %1! This greeting comes from the application shell.").arg(it->toString());
}

} // namespace

void ShellServices::appVersion(QObject *context, Callback<QString> done)
{
    deliver<QString>(context, std::move(done), appConfig().version);
}

// The name must match exactly, case included. An unknown command becomes a failure and leaves
// through the same deliver() call as the result of greet().
void ShellServices::invokeCommand(const QString &name, const QJsonObject &args, QObject *context,
                                  Callback<QString> done)
{
    Expected<QString> result = name == u"greet" ? greet(args)
                                                : Expected<QString>::failure(QStringLiteral("command ") + name
                                                                             + QStringLiteral(" not found"));
    deliver<QString>(context, std::move(done), std::move(result));
}

} // namespace ovrin::shell
