#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

class QQmlEngine;

namespace ovrin {

// The compiled-in pictures for Image items, as "image://assets/<name>" by
// base name ("gpus_working"). Each picture is decoded in the format its table
// entry names (PNG, SVG, ICO …), on the engine's image thread, at the size
// asked for as an image read from a file would be: vector pictures drawn at
// that size, others only ever scaled down, keeping their aspect when one side
// is asked for.
class AssetImageProvider : public QQuickImageProvider
{
public:
    static constexpr char kId[] = "assets";

    AssetImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The picture of `name` decoded at `requestedSize` (as above; an invalid
    // size gives it at its own size), or a null image when the table has none.
    // `size` receives the picture's own size.
    static QImage picture(const QString &name, const QSize &requestedSize, QSize *size = nullptr);

    // Installs the provider on an engine; done before the engine loads a
    // document that shows a picture.
    static void install(QQmlEngine &engine);
};

} // namespace ovrin
