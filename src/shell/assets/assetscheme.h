#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

namespace ovrin::assets {

// Network access of the QML engine: serves "ovrin://localhost/..." from the
// asset table and refuses every other origin, so the window shows documents
// of the program itself only. Image items take their pictures from the
// engine's image provider instead ("image://assets/<name>").
class AssetNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

class AssetNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};

} // namespace ovrin::assets
