// `ovrinctl watch` against the loopback simulator and a real notification
// daemon (dunst under Xvfb, on a private session bus): each change of state,
// made with the simulator's switches, gives one JSON line and one desktop
// notification, read back from the daemon's history; the owner's program
// gets the event in its environment. The rule that a state must hold for some
// polls is checked on its own, poll by poll.

#include "ctlrun.h"
#include "simulator.h"
#include "watchstate.h"

#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using ovrin::ctl::Observation;
using ovrin::ctl::WatchLimits;
using ovrin::ctl::WatchTracker;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using json = nlohmann::json;

namespace {

constexpr int kWaitMs = 30000; // a run that never gets there, with room for a slow build

// The reward event must not print this whole: the case below expects its first six and last four
// characters with stars between.
const std::string kAccount = "0x1111111111111111111111111111111111111111";

// A change made to the simulator and the event it must give.
struct Step
{
    // Runs on the test's own thread, just before the next line of output is awaited. An empty one
    // means that time alone must bring the event.
    std::function<void(Simulator &)> change;
    const char *event;
    // Matched one way: each member listed here must be in the line with an equal value, while
    // further members in the line are ignored. JSON numbers compare by value, so 95 also matches
    // 95.0.
    json fields = json::object(); // members the event's line must hold
};

struct Case
{
    const char *name;
    QStringList args; // beyond --interval, --hold and the addresses
    // Runs after the simulator has started and before ovrinctl does, so the first poll already
    // sees this state.
    std::function<void(Simulator &)> setup;
    std::vector<Step> steps;
};

// The baseline that must give no event. The steps are measured against its numbers: 42 completed
// tasks, a GPU at 61 under the limit of 80, a reward of 10. Changing one here means changing the
// cases that expect it.
void steadyNode(Simulator &sim)
{
    sim.setData(
        "get/running/state",
        {{"running_time", 1000}, {"completed_task_count", 42}, {"nm_location", "Lisbon"}, {"nm_delay_time", "26ms"}});
    sim.setGpus(json::array({{{"seq", 0},
                              {"model", "RTX 4090 24G"},
                              {"temp", 61},
                              {"usage", 50},
                              {"power_rating", 300},
                              {"mem_total", 1},
                              {"status", "Working"}}}));
    sim.setCurrentAccount(kAccount);
    sim.setData("client/totalreward", {{"total", 10}, {"unclaimed", 10}, {"claimed", 0}});
}

// `seq` is JSON rather than a number because the test of the owner's program passes a string full
// of shell syntax. The numeric 0 used by the table comes back in the event as the string "0".
json gpuAt(const json &seq, double temp)
{
    return json::array({{{"seq", seq},
                         {"model", "RTX 4090 24G"},
                         {"temp", temp},
                         {"usage", 50},
                         {"power_rating", 300},
                         {"mem_total", 1},
                         {"status", "Working"}}});
}

// One table for the whole run, built on the first call. The data function and the test body both
// reach it by index, so only an int has to pass through the QTest column.
const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {"node stops and comes back",
         {},
         steadyNode,
         {{[](Simulator &sim) { sim.stop(); }, "node-down", {}},
          {[](Simulator &sim) { QVERIFY(sim.start()); }, "node-up", {}}}},
        {"node answers with an error page",
         {},
         steadyNode,
         {{[](Simulator &sim) {
               // The server still answers here, but an error page in place of the state must be
               // told as the same node-down as a lost connection.
               sim.setFault("get/running/state", Fault{0, FaultKind::Http500Html});
           },
           "node-down",
           {}},
          {[](Simulator &sim) { sim.clearFaults(); }, "node-up", {}}}},
        {"receiving off and on",
         {},
         steadyNode,
         {{[](Simulator &sim) { sim.setReceiving(false); }, "receiving-off", {}},
          {[](Simulator &sim) { sim.setReceiving(true); }, "receiving-on", {}}}},
        {"a GPU too hot and cool again",
         {"--gpu-temp-max", "80"},
         steadyNode,
         {{[](Simulator &sim) { sim.setGpus(gpuAt(0, 95)); }, "gpu-hot", {{"gpu", "0"}, {"temperature_celsius", 95}}},
          {[](Simulator &sim) { sim.setGpus(gpuAt(0, 70)); },
           "gpu-cool",
           {{"gpu", "0"}, {"temperature_celsius", 70}}}}},
        {"the reward grows",
         {},
         steadyNode,
         {{[](Simulator &sim) {
               // The baseline reward was 10, which is where `previous_reward` in the expected line
               // comes from.
               sim.setData("client/totalreward", {{"total", 15.5}, {"unclaimed", 15.5}, {"claimed", 0}});
           },
           "reward",
           {{"reward", 15.5}, {"previous_reward", 10}, {"account", "0x1111************************1111"}}}}},
        {"no completed task, then one, then none",
         {"--stall-after", "0.3"},
         steadyNode,
         {{[](Simulator &) {}, "stalled", {{"completed_tasks", 42}}},
          {[](Simulator &sim) {
               // Only the task count differs from the baseline, 43 after 42, so nothing but the
               // completed task can explain the event.
               sim.setData("get/running/state", {{"running_time", 1000},
                                                 {"completed_task_count", 43},
                                                 {"nm_location", "Lisbon"},
                                                 {"nm_delay_time", "26ms"}});
           },
           "completing",
           {{"completed_tasks", 43}}},
          // and none after that one: a stall again, told again
          {[](Simulator &) {}, "stalled", {{"completed_tasks", 43}}}}},
        {"console down and back",
         {},
         steadyNode,
         {{[](Simulator &sim) {
               // Only the console's path fails while the node's state is still served, so the
               // event must be console-down and not node-down.
               sim.setFault("client/totalreward", Fault{0, FaultKind::Code500});
           },
           "console-down",
           {}},
          {[](Simulator &sim) { sim.clearFaults(); }, "console-up", {}}}},
    };
    return table;
}

// Two free loopback ports, so that a simulator can stop and start on the same ones.
std::pair<int, int> freePorts()
{
    // Both sockets listen at the same time, so the system cannot hand out one port twice. They
    // close when the function returns, which frees the ports for the simulator.
    QTcpServer a;
    QTcpServer b;
    // QVERIFY cannot be used here, because it leaves with a plain return and this function has to
    // return a value.
    if (!a.listen(QHostAddress::LocalHost) || !b.listen(QHostAddress::LocalHost))
        qFatal("no free loopback port");
    return {a.serverPort(), b.serverPort()};
}

} // namespace

// Xvfb and the bus run for the whole class, dunst for one test function or data row, and ovrinctl
// for the tests that start it. Order matters: startHelper copies the display and the bus address
// into each child's environment, so both must be known before dunst starts.
class TestCtlWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The daemon and the display it draws on are part of the test: when
        // one is missing the test fails, as it would in CI.
        for (const char *program : {"Xvfb", "dbus-daemon", "dunst", "dunstctl"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (scripts/setup.sh installs it)").arg(program)));
        QVERIFY(m_dir.isValid());

        // With -displayfd, Xvfb picks a free display itself and writes its number to standard
        // output once it is ready, so reading that line also waits for the server.
        m_xvfb = startHelper(QStringLiteral("Xvfb"),
                             {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        // An answer of 99 becomes ":99". With no answer only the colon is left, hence the check
        // for more than one character.
        m_display = u':' + firstLine(m_xvfb);
        QVERIFY2(m_display.size() > 1, "Xvfb gave no display");

        // --nofork keeps the daemon as the direct child, so that stop() ends the bus itself. Its
        // socket lies in m_dir.
        m_bus = startHelper(QStringLiteral("dbus-daemon"),
                            {"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + m_dir.path()});
        m_busAddress = firstLine(m_bus);
        QVERIFY2(!m_busAddress.isEmpty(), "dbus-daemon gave no address");

        QFile config(m_dir.filePath(QStringLiteral("dunstrc")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // 0 lifts dunst's limit on how many notifications are displayed at once.
        config.write("[global]\n    notification_limit = 0\n");
        config.close();
    }

    void init()
    {
        // A daemon of its own for each case: its history holds that case's notifications only.
        m_dunst = startHelper(QStringLiteral("dunst"), {"-config", m_dir.filePath(QStringLiteral("dunstrc"))});
        // A named connection to the private bus, so the desktop's own session bus is not touched.
        // cleanup() disconnects it by the same name, and the next test opens a new one.
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("test"));
        QVERIFY(bus.isConnected());
        // A started process is not yet a daemon that can be reached: notifications can be
        // delivered only once dunst owns this name on the bus.
        QTRY_VERIFY_WITH_TIMEOUT(
            bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value(), kWaitMs);
    }

    // Also runs after a failed test. m_watch may be null here, either stopped already by
    // notifications() or never started; stop() accepts that. ovrinctl goes first, before the
    // daemon it sends to.
    void cleanup()
    {
        stop(m_watch);
        stop(m_dunst);
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    }

    void cleanupTestCase()
    {
        stop(m_bus);
        stop(m_xvfb);
    }

    void changesAreToldOnce_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << int(i);
    }

    void changesAreToldOnce()
    {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        // The ports are fixed in advance because ovrinctl is given the addresses once, at its
        // start, and must find the node there again after a stop and a start.
        const auto [nodePort, consolePort] = freePorts();
        Simulator::Options options;
        options.nodePort = nodePort;
        options.consolePort = consolePort;
        Simulator sim(options);
        QVERIFY(sim.start());
        c.setup(sim);
        m_watch = startWatch(sim, c.args);
        // Taken while the simulator runs, since the first step may stop it.
        const std::string origin = sim.nodeOrigin();

        // The steady state first: a few polls and nothing told.
        waitForPolls(sim, 3);
        QVERIFY2(!m_watch->canReadLine(), m_watch->readAll().constData());

        std::vector<json> told;
        for (const Step &step : c.steps) {
            step.change(sim);
            // Waiting for the line here keeps the steps apart: the next change is made only after
            // this one has been told.
            const json line = nextLine(m_watch);
            // The default matters: output that is no event has no "event" member, so it fails here
            // with its text in the message instead of throwing.
            QVERIFY2(line.value("event", "") == step.event, line.dump().c_str());
            QVERIFY2(line.value("schema", 0) == 1, line.dump().c_str());
            QVERIFY2(line.value("node", "") == origin, line.dump().c_str());
            for (const auto &[key, value] : step.fields.items())
                QVERIFY2(line.contains(key) && line[key] == value, (key + " in " + line.dump()).c_str());
            told.push_back(line);
        }
        // The last state holds: nothing more is told.
        waitForPolls(sim, 3);
        QVERIFY2(!m_watch->canReadLine(), m_watch->readAll().constData());

        // One notification per change, with the line's words. (The history
        // keeps them in the order they were closed, not sent.)
        json history;
        notifications(told.size(), history);
        // A failed check inside notifications() returns only from that function, so the failure
        // has to be looked for here before the history is used.
        if (QTest::currentTestFailed())
            return;
        QStringList sent;
        QStringList shown;
        for (const json &line : told)
            sent << QString::fromStdString(line.at("summary").get<std::string>());
        for (const json &n : history) {
            // dunst wraps each field of a notification in an object, with the value itself under
            // "data".
            QVERIFY2(n.at("appname").at("data") == "ovrinctl", n.dump().c_str());
            shown << QString::fromStdString(n.at("summary").at("data").get<std::string>());
        }
        // Sorting removes the order but keeps duplicates, so a notification sent twice, or one too
        // many, still makes the lists differ.
        sent.sort();
        shown.sort();
        QCOMPARE(shown, sent);
    }

    // The owner's program gets the event in its environment, and text from a
    // service stays text: nothing in it is run by a shell.
    void ownersProgramGetsTheEvent()
    {
        const auto [nodePort, consolePort] = freePorts();
        Simulator::Options options;
        options.nodePort = nodePort;
        options.consolePort = consolePort;
        Simulator sim(options);
        QVERIFY(sim.start());
        steadyNode(sim);
        const QString log = m_dir.filePath(QStringLiteral("events.log"));
        const QString marker = m_dir.filePath(QStringLiteral("ran"));
        const QString program = m_dir.filePath(QStringLiteral("on-event"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The variables are quoted arguments to printf and not part of its format, so the script
        // itself cannot run their text. Appending makes a second run visible as a second line,
        // which the exact comparison below would reject.
        script.write(
            "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$OVRIN_EVENT\" \"$OVRIN_GPU\" \"$OVRIN_TEMPERATURE_CELSIUS\" "
            "\"$OVRIN_NODE\" >> '"
            + log.toUtf8() + "'\n");
        // Must come before the program is run: it flushes the text, and Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        m_watch = startWatch(sim, {"--gpu-temp-max", "80", "--exec", program, "--no-desktop"});
        waitForPolls(sim, 2);
        // Both forms of shell command substitution. If a shell expanded the text anywhere on its
        // way, the marker file would appear.
        const std::string hostile = "0$(touch " + marker.toStdString() + ")`touch " + marker.toStdString() + "`";
        sim.setGpus(gpuAt(hostile, 99));
        QVERIFY2(nextLine(m_watch).value("event", "") == "gpu-hot", "no gpu-hot");
        QFile written(log);
        // The JSON line does not show that the program has run, so its log is awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(written.exists() && written.size() > 0, kWaitMs);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()),
                 QStringLiteral("gpu-hot|%1|99|%2\n")
                     .arg(QString::fromStdString(hostile), QString::fromStdString(sim.nodeOrigin())));
        // Checked only now, when the log proves that the program has been run with this text.
        QVERIFY(!QFile::exists(marker));
    }

    // Poll by poll: a new state is told when it has held for `hold` polls in
    // a row, once; one that comes and goes sooner is never told.
    void aStateMustHold_data()
    {
        QTest::addColumn<int>("hold");
        QTest::addColumn<QString>("polls"); // U: up and receiving, D: not answering, o: up, not receiving
        QTest::addColumn<QStringList>("events");
        // With a hold of 2 the event comes at the fourth poll, the second D; the two after it add
        // nothing.
        QTest::newRow("down for good") << 2 << "UUDDDD" << QStringList{"node-down"};
        QTest::newRow("down and back") << 2 << "DDDUUU" << QStringList{"node-down", "node-up"};
        QTest::newRow("flapping") << 2 << "DUDUDUDUDU" << QStringList{};
        QTest::newRow("flapping, then down") << 2 << "DUDUDD" << QStringList{"node-down"};
        // Down is told at the third poll. The two U polls fall short of 3, so the told state is
        // still down and the last three D polls are no news.
        QTest::newRow("back too briefly") << 3 << "DDDUUDDD" << QStringList{"node-down"};
        // The first poll already gives node-down, so the tracker starts from a node taken to be
        // up.
        QTest::newRow("every poll told") << 1 << "DUD" << QStringList{"node-down", "node-up", "node-down"};
        // Told at polls 2, 4 and 6. Receiving is still off when the node returns, so receiving-off
        // is not repeated.
        QTest::newRow("receiving off, node away meanwhile")
            << 2 << "ooDDoo" << QStringList{"receiving-off", "node-down", "node-up"};
        QTest::newRow("receiving flapping") << 2 << "oUoUoU" << QStringList{};
    }

    void aStateMustHold()
    {
        QFETCH(int, hold);
        QFETCH(QString, polls);
        QFETCH(QStringList, events);
        WatchLimits limits;
        limits.hold = hold;
        WatchTracker tracker(limits);
        QStringList told;
        qint64 now = 0;
        for (const QChar poll : polls) {
            Observation o;
            // The clock is made up, one second per poll, so the result does not depend on how fast
            // the test runs.
            o.nowMs = now += 1000;
            if (poll == u'D') {
                o.nodeError = QStringLiteral("Connection refused");
            } else {
                o.receiving = poll == u'U';
                o.completedTasks = double(now); // always completing
            }
            // One poll may give several events; they are kept in the order returned, and the
            // comparison below is exact.
            for (const auto &event : tracker.observe(o))
                told << event.name;
        }
        QCOMPARE(told, events);
    }

private:
    // The caller gets a started process or the test program ends, so no caller checks for failure.
    // The test object is its parent, but stop() normally deletes it sooner.
    QProcess *startHelper(const QString &program, const QStringList &args)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = m_home.environment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        process->setProcessEnvironment(env);
        // Keeps messages on standard error out of the standard output that firstLine() and
        // nextLine() parse.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, args);
        if (!process->waitForStarted(kWaitMs))
            qFatal("cannot start %s", qPrintable(program));
        return process;
    }

    // With --hold 2 a change is told once two polls in a row agree. A case's own arguments come
    // after the common ones.
    QProcess *startWatch(const Simulator &sim, QStringList args)
    {
        args = QStringList{"watch",
                           "--interval",
                           "0.05",
                           "--hold",
                           "2",
                           "--timeout",
                           "2",
                           "--node",
                           QString::fromStdString(sim.nodeOrigin()),
                           "--console",
                           QString::fromStdString(sim.consoleOrigin())}
               + args;
        return startHelper(QStringLiteral(OVRINCTL_EXE), args);
    }

    // Takes the next unread line, so repeated calls walk through the output. After kWaitMs it
    // returns whatever is there, possibly an empty string.
    static QString firstLine(QProcess *process)
    {
        QDeadlineTimer deadline(kWaitMs);
        // One read may bring only part of a line, hence the loop. waitForReadyRead does not run
        // this thread's event loop.
        while (!process->canReadLine() && !deadline.hasExpired())
            process->waitForReadyRead(int(deadline.remainingTime()));
        return QString::fromUtf8(process->readLine()).trimmed();
    }

    static json nextLine(QProcess *process)
    {
        const QString line = firstLine(process);
        // The false turns exceptions off: bad text, or the empty string of a time-out, gives a
        // discarded value, which is wrapped below so that the caller's check can show it.
        const json parsed = json::parse(line.toStdString(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            return json{{"not an event", line.toStdString()}};
        return parsed;
    }

    // Waits until the node has been asked for its state `n` more times.
    static void waitForPolls(Simulator &sim, size_t n)
    {
        // Counts from the moment of the call, so earlier polls do not help. The node must be
        // running, or no request arrives and the wait fails.
        const size_t from = sim.requests("get/running/state").size();
        QTRY_VERIFY_WITH_TIMEOUT(sim.requests("get/running/state").size() >= from + n, kWaitMs);
    }

    // dunst's history once `count` notifications have reached it, all closed.
    void notifications(size_t count, json &out)
    {
        // Stays an empty array if a wait below fails or the history cannot be parsed.
        out = json::array();
        auto dunstctl = [this](const QStringList &args) {
            QProcess p;
            QProcessEnvironment env = m_home.environment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
            p.setProcessEnvironment(env);
            p.start(QStringLiteral("dunstctl"), args);
            p.waitForFinished(kWaitMs);
            return p.readAllStandardOutput();
        };
        // A notification may be on screen, queued or already closed, so the three counts are added
        // up.
        auto received = [&] {
            int total = 0;
            for (const char *kind : {"displayed", "history", "waiting"})
                total += dunstctl({QStringLiteral("count"), QLatin1String(kind)}).trimmed().toInt();
            return size_t(total);
        };
        QTRY_VERIFY_WITH_TIMEOUT(received() >= count, kWaitMs);
        // Also sets m_watch to null, so cleanup() has nothing left to stop. From here on the total
        // no longer grows.
        stop(m_watch); // nothing more can come
        dunstctl({QStringLiteral("close-all")});
        // Closing takes a moment; all have moved once the history alone equals the total. The
        // total is used, not `count`, so that a surplus notification is also returned and noticed.
        QTRY_COMPARE_WITH_TIMEOUT(dunstctl({QStringLiteral("count"), QStringLiteral("history")}).trimmed().toInt(),
                                  int(received()), kWaitMs);
        const json history = json::parse(dunstctl({QStringLiteral("history")}).toStdString(), nullptr, false);
        // The notifications are in a list inside the "data" list, so its first element is the one
        // wanted.
        if (!history.is_discarded() && history.contains("data") && !history["data"].empty())
            out = history["data"][0];
    }

    // Takes the pointer by reference to set it to null after deleting, so a second call does
    // nothing. A process that ignores the polite request for kWaitMs is killed.
    static void stop(QProcess *&process)
    {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(kWaitMs)) {
            process->kill();
            process->waitForFinished();
        }
        delete process;
        process = nullptr;
    }

    ovrin::test::CtlHome m_home;
    QTemporaryDir m_dir;
    // Null means not running. stop() puts them back to null.
    QProcess *m_xvfb = nullptr;
    QProcess *m_bus = nullptr;
    QProcess *m_dunst = nullptr;
    QProcess *m_watch = nullptr;
    QString m_display;
    QString m_busAddress;
};

// The display is for dunst; the test itself draws nothing and needs only a core application for
// its processes and waits.
QTEST_GUILESS_MAIN(TestCtlWatch)
#include "tst_ctlwatch.moc"
