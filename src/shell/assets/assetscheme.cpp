/*
 * Answers the QML engine's network requests from memory, without opening a connection. A request
 * passes a check of its address, then of its operation, then a table search, and the first that
 * fails decides the error. The reply handed back already holds its bytes or its error, while its
 * signals wait for the event loop.
 */
#include "assetscheme.h"

#include "assettable.h"

#include <QNetworkReply>
#include <QTimer>

namespace ovrin::assets {

namespace {

// A finished reply holding bytes already in memory, or an error.
class BufferReply : public QNetworkReply
{
public:
    BufferReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
    }

    void succeed(QByteArray bytes, const QString &mimeType)
    {
        m_bytes = std::move(bytes);
        setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
        setHeader(QNetworkRequest::ContentLengthHeader, m_bytes.size());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        // Unbuffered keeps QIODevice from holding a second copy, so reads come straight from
        // readData and m_offset alone tracks progress.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // The caller can connect to the reply only after createRequest returns, so signals sent at
        // once would be lost. With the reply as context, deleting it first cancels the call.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            Q_EMIT downloadProgress(m_bytes.size(), m_bytes.size());
            setFinished(true);
            Q_EMIT finished();
        });
    }

    void fail(NetworkError code, const QString &message)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(code, message);
        QTimer::singleShot(0, this, [this, code] {
            Q_EMIT errorOccurred(code);
            setFinished(true);
            Q_EMIT finished();
        });
    }

    // Nothing is in transit that could be stopped; signals already queued still arrive after this
    // call.
    void abort() override {}
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_offset);
        // With 10 bytes all read the result is -1, the end of data; a zero maxSize with bytes left
        // gives 0.
        if (n <= 0)
            return m_offset >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

} // namespace

QNetworkReply *AssetNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *)
{
    // The manager is the parent, so a reply that its receiver does not delete goes with the
    // manager.
    auto *reply = new BufferReply(request, op, this);
    const QUrl url = request.url();
    if (url.scheme() != QLatin1String(kScheme) || url.host() != QLatin1String(kHost)) {
        reply->fail(QNetworkReply::ContentAccessDenied,
                    QStringLiteral("refused: the window loads documents of the program only, not %1")
                        .arg(url.toDisplayString()));
        return reply;
    }
    if (op != GetOperation && op != HeadOperation) {
        reply->fail(QNetworkReply::ContentOperationNotPermittedError, QStringLiteral("read-only resources"));
        return reply;
    }
    auto asset = serve(url);
    if (!asset) {
        reply->fail(QNetworkReply::ContentNotFoundError, QStringLiteral("no resource answers %1").arg(url.path()));
        return reply;
    }
    reply->succeed(std::move(asset->bytes), asset->mimeType);
    return reply;
}

QNetworkAccessManager *AssetNetworkAccessManagerFactory::create(QObject *parent)
{
    return new AssetNetworkAccessManager(parent);
}

} // namespace ovrin::assets
