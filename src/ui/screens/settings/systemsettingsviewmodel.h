#pragma once

#include "screenviewmodel.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The System Settings screen: edits where the node and console services are
// reached (the `target` of `local_api` and `console_api` of the settings
// profile), saves them to the environment file or goes back to the preset.
// The two fields' texts live here: loading and "Reset" fill them, typing
// changes them, and "Done" writes them into the profile.
class SystemSettingsViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nodeUrl READ nodeUrl WRITE setNodeUrl NOTIFY nodeUrlChanged)
    Q_PROPERTY(QString dataUrl READ dataUrl WRITE setDataUrl NOTIFY dataUrlChanged)

public:
    explicit SystemSettingsViewModel(QObject *parent = nullptr);

    QString nodeUrl() const { return m_nodeUrl; }
    void setNodeUrl(const QString &text);
    QString dataUrl() const { return m_dataUrl; }
    void setDataUrl(const QString &text);

    // "Done": the two texts, exactly as typed, become the two targets; the
    // profile is saved without waiting.
    Q_INVOKABLE void done() { done(m_nodeUrl, m_dataUrl); }
    void done(const QString &nodeUrl, const QString &dataUrl);
    // "Reset": removes the file, restores the build-time preset, fills the fields.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void nodeUrlChanged(const QString &text);
    void dataUrlChanged(const QString &text);

private:
    // Reads the environment file into the settings profile; fills the fields
    // only when reading completed. It sends no request.
    void open() override;

    QString m_nodeUrl;
    QString m_dataUrl;
};

} // namespace ovrin
