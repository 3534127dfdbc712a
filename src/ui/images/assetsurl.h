#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// Addresses of the compiled-in pictures, by base name ("gpus_working"),
// served by the engine's AssetImageProvider ("image://assets/gpus_working").
class AssetsUrl : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Assets)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QUrl url(const QString &name) const;
};

} // namespace ovrin
