#pragma once

// Entry point of the update check for the program's window.

#include "updatecheck.h"

class QQmlEngine;
class QQuickWindow;

namespace ovrin::update {

// Starts the update check in the background, with its questions and its
// download progress shown over `window` (the QML module App.Update, whose
// plugin the program must import). Call once, on the main thread, after the
// window is shown. Returns the check, owned by the window, or nullptr when
// AppConfig turns the check off (no feed address): then nothing is sent.
UpdateCheck *startUpdateCheck(QQmlEngine *engine, QQuickWindow *window);

// The same with settings and options of the caller's own.
UpdateCheck *startUpdateCheck(QQmlEngine *engine, QQuickWindow *window, const UpdateSettings &settings,
                              UpdateCheck::Options options);

} // namespace ovrin::update
