#pragma once

// `watch`: polls one node and the console on an interval and tells the owner
// of each change of state: a line of JSON on stdout, a desktop notification
// through the session bus's notification service, and optionally a program of
// the owner's, run with the event in its environment.

#include "session.h"
#include "watchstate.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <optional>

namespace ovrin::ctl {

struct WatchOptions
{
    int intervalMs = 60000;
    int timeoutMs = 10000; // for one poll's calls, at most the interval
    WatchLimits limits;
    QString program; // --exec: run for each event; empty: none
    bool desktop = true; // desktop notifications
    bool full = false; // account addresses unmasked
};

class Watch : public QObject
{
    Q_OBJECT

public:
    Watch(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
          WatchOptions options, QObject *parent = nullptr);
    void start();

private:
    void poll();
    void polled(const Observation &observation);
    void tell(const WatchEvent &event);
    void notifyDesktop(const WatchEvent &event);
    void runProgram(const WatchEvent &event, const QString &time);

    CtlServices *m_services;
    std::optional<ServiceTarget> m_node;
    std::optional<ServiceTarget> m_console;
    WatchOptions m_options;
    WatchTracker m_tracker;
    QTimer m_timer;
    bool m_toldNoDesktop = false;
    int m_programsRunning = 0;
};

// The markup the notification service reads in a body, made plain text.
QString notificationText(const QString &text);

} // namespace ovrin::ctl
