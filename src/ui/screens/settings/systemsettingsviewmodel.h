#pragma once

#include "screenviewmodel.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The System Settings screen: edits where the node and console services are
// reached (the `target` of `local_api` and `console_api` of the settings
// profile), saves them to the environment file or goes back to the preset.
// The fields belong to the view; the view-model fills them through
// fieldsFilled() when it loads or resets, and reads them back on "Done".
class SystemSettingsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SystemSettingsViewModel(QObject *parent = nullptr);

    // Reads the environment file into the settings profile; fills the fields
    // only when reading completed.
    Q_INVOKABLE void load();
    // "Done": the two texts, exactly as typed, become the two targets; the
    // profile is saved without waiting.
    Q_INVOKABLE void done(const QString &nodeUrl, const QString &dataUrl);
    // "Reset": removes the file, restores the build-time preset, fills the fields.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void nodeUrlFilled(const QString &text);
    void dataUrlFilled(const QString &text);
};

} // namespace ovrin
