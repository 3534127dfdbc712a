#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

/// @brief The display formats, for QML: `Formats.formatDuration(s)` and so on.
/// Stateless; each call reads the system locale where it needs one.
class Formats : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Formats(QObject *parent = nullptr);

    Q_INVOKABLE QString formatDuration(const QVariant &seconds) const;
    Q_INVOKABLE QString maskAccount(const QVariant &address) const;
    Q_INVOKABLE QString formatGiB(const QVariant &bytes) const;
    Q_INVOKABLE QString formatThousands(const QVariant &value) const;
    /// A number as plain shortest decimal; "" for anything that is not a number.
    Q_INVOKABLE QString jsNumberToString(const QVariant &number) const;
    Q_INVOKABLE QString displayAsReceived(const QVariant &value) const;
};

} // namespace ovrin
