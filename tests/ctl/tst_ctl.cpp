// ovrinctl against the loopback simulator: each command's JSON output checked
// field by field, its exit status, and its one line on stderr when it fails.

#include "ctlrun.h"
#include "simulator.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QTest>

#include <functional>
#include <vector>

using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using json = nlohmann::json;

namespace {

// Three distinct accounts, so that a switch between them shows in the output and in the
// simulator's state.
const std::string kAccountA = "0x1111111111111111111111111111111111111111";
const std::string kAccountB = "0x2222222222222222222222222222222222222222";
const std::string kAccountC = "0x3333333333333333333333333333333333333333";
// The form expected without --full: the first and last four digits stay readable, the middle is
// starred out.
const char kMaskedA[] = "0x1111************************1111";
const char kMaskedC[] = "0x3333************************3333";
// A double on purpose: sizes reach ovrinctl as floating-point numbers, while the rows expect them
// back as whole ones.
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Expected members: a JSON pointer and the value found there.
using Expect = std::vector<std::pair<std::string, json>>;

// One row of the command table. commands() runs setup, then ovrinctl with args, then check(), then
// after. Exit status 0 means the returned members are compared with the JSON output; 1 is a failed
// service or request and 2 is wrong usage, and for both errorHas is looked for on stderr.
struct Case
{
    // Doubles as the test row's tag. commands() also compares it with "node down", so that row
    // cannot be renamed alone.
    const char *name;
    // The text DEAD in an argument is replaced by the closed node's origin before the run, since
    // its port is known only at run time.
    QStringList args;
    // Prepares the freshly reset simulator and returns the expected members. It runs before
    // ovrinctl starts, so it may read values such as workerAccount() from the simulator.
    std::function<Expect(Simulator &, const QString &deadNode)> setup;
    int exitCode;
    const char *errorHas = ""; // for exit status 1 and 2: a part of the stderr line
    std::function<void(Simulator &)> after = {}; // checks of the simulator's state afterwards
};

// Loads a healthy node with two GPUs and three accounts, the first of them in use. Rows call it
// first and then override single replies, so a call placed after an override would undo it.
void fixedNode(Simulator &sim)
{
    // running_time is a start time in epoch seconds, not a duration. 3661 s ago is 1 h, 1 min and
    // 1 s, which the text output test looks for as 01:01:0.
    const auto now = QDateTime::currentSecsSinceEpoch();
    sim.setData("get/running/state", {{"running_time", now - 3661},
                                      {"completed_task_count", 42},
                                      {"nm_ip_addr", "203.0.113.9"},
                                      {"nm_location", "Lisbon"},
                                      {"nm_delay_time", "26ms"}});
    sim.setData("get/running/tp", 12.5);
    // Whole and fractional readings are mixed (99 and 50.5) so that both number forms pass through
    // ovrinctl.
    sim.setGpus(json::array({{{"seq", 0},
                              {"model", "RTX 4090 24G"},
                              {"temp", 61},
                              {"usage", 50.5},
                              {"power_rating", 300},
                              {"mem_total", 24 * kGiB},
                              {"status", "Working"}},
                             {{"seq", 1},
                              {"model", "RTX A6000 48G"},
                              {"temp", 70},
                              {"usage", 99},
                              {"power_rating", 250},
                              {"mem_total", 48 * kGiB},
                              {"status", "Idle"}}}));
    sim.setData("get/hardware/info", {{"cpu_name", "Test CPU"},
                                      {"cpu_frequency", "3.60GHz"},
                                      {"cpu_usage", 27.5},
                                      {"ram_usage", 40},
                                      {"disk_usage", 68.8},
                                      {"ram_size", 16 * kGiB},
                                      {"disk_size", 500e9}});
    // The order matters to switch-account without an address: it moves on from the current entry
    // in this list.
    sim.setAccounts({kAccountA, kAccountB, kAccountC});
    sim.setCurrentAccount(kAccountA);
    // The parts add up: 1000 unclaimed and 234.5 claimed make 1234.5.
    sim.setData("client/totalreward", {{"total", 1234.5}, {"unclaimed", 1000}, {"claimed", 234.5}});
}

// The setup for rows that expect only an error. The node is healthy, so the failure has to come
// from the arguments.
Expect none(Simulator &sim, const QString &)
{
    fixedNode(sim);
    return {};
}

const std::vector<Case> &cases()
{
    // Built once, on the first call, and shared afterwards, so an index stored by commands_data()
    // still names the same row in commands().
    static const std::vector<Case> table = {
        {"status",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             // The lag is expected twice: as the node sent it, and as seconds, where 26ms gives
             // 0.026. Receiving is not set by fixedNode(); this row relies on the simulator being
             // on after a reset.
             fixedNode(sim);
             return {{"/receiving", true},
                     {"/rate_tp_per_second", 12.5},
                     {"/completed_tasks", 42},
                     {"/network_lag", "26ms"},
                     {"/network_lag_seconds", 0.026},
                     {"/location", "Lisbon"},
                     {"/gpus/0/seq", 0},
                     {"/gpus/0/model", "RTX 4090 24G"},
                     {"/gpus/0/temperature_celsius", 61},
                     {"/gpus/0/utilization_percent", 50.5},
                     {"/gpus/0/power_watts", 300},
                     {"/gpus/0/memory_bytes", 24 * 1024LL * 1024 * 1024},
                     {"/gpus/1/temperature_celsius", 70},
                     {"/cpu_utilization_percent", 27.5},
                     {"/ram_utilization_percent", 40},
                     {"/disk_utilization_percent", 68.8},
                     {"/account", kMaskedA},
                     {"/account_total_reward", 1234.5}};
         },
         0},
        {"status whole account",
         {"status", "--json", "--full"},
         [](Simulator &sim, const QString &) -> Expect {
             // With --full the address is printed whole instead of starred.
             fixedNode(sim);
             return {{"/account", kAccountA}};
         },
         0},
        {"status of an idle node",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Replaces the 12.5 that fixedNode() has just set. The expected 0 is an integer, so
             // an output of 0.0 would fail in check().
             sim.setData("get/running/tp", 0);
             sim.setReceiving(false);
             return {{"/rate_tp_per_second", 0}, {"/receiving", false}};
         },
         0},
        {"status without an account in use",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // With no account in use both members must still be present, as null; leaving them
             // out would fail the row.
             sim.setCurrentAccount("");
             return {{"/account", nullptr}, {"/account_total_reward", nullptr}};
         },
         0},
        {"gpus",
         {"gpus", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             return {{"/gpus/1/seq", 1},
                     {"/gpus/1/model", "RTX A6000 48G"},
                     {"/gpus/1/utilization_percent", 99},
                     {"/gpus/1/memory_bytes", 48 * 1024LL * 1024 * 1024},
                     {"/gpus/1/status", "Idle"}};
         },
         0},
        {"hardware",
         {"hardware", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The disk size is sent as 500e9, a double, and has to come out as the whole number
             // 500000000000.
             return {{"/node_id", sim.workerAccount()}, {"/cpu_name", "Test CPU"},
                     {"/cpu_frequency", "3.60GHz"},     {"/ram_bytes", 16 * 1024LL * 1024 * 1024},
                     {"/disk_bytes", 500000000000LL},   {"/disk_utilization_percent", 68.8}};
         },
         0},
        {"accounts",
         {"accounts", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             return {{"/accounts/0/account", kMaskedA},
                     {"/accounts/0/total", 1234.5},
                     {"/accounts/0/claimed", 234.5},
                     {"/accounts/0/unclaimed", 1000},
                     {"/accounts/2/account", kMaskedC}};
         },
         0},
        {"accounts: one failed lookup fails all",
         {"accounts", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The account list itself still answers; only the reward lookup fails. check()
             // demands an empty stdout, so a partial list does not pass.
             sim.setFault("client/totalreward", Fault{0, FaultKind::Code500});
             return {};
         },
         1,
         "client/TotalReward"},
        {"switch to the next account",
         {"switch-account", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The last account is in use, so the next one wraps around to the first: C gives way
             // to A.
             sim.setCurrentAccount(kAccountC);
             return {{"/account", kMaskedA}, {"/previous_account", kMaskedC}};
         },
         0,
         "",
         [](Simulator &sim) { QCOMPARE(sim.currentAccount(), kAccountA); }},
        {"switch to a given account",
         {"switch-account", "--json", "--full", QString::fromStdString(kAccountB)},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // --full applies to both addresses, the new one and the one it replaces.
             return {{"/account", kAccountB}, {"/previous_account", kAccountA}};
         },
         0,
         "",
         [](Simulator &sim) { QCOMPARE(sim.currentAccount(), kAccountB); }},
        {"switch with no account listed",
         {"switch-account"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Empties the list after fixedNode() filled it, so there is no account to move to.
             sim.setAccounts({});
             return {};
         },
         1,
         "no profit account"},
        {"stop",
         {"stop", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The output alone could claim success; the check that follows the run asks the
             // simulator whether it really stopped.
             return {{"/receiving", false}};
         },
         0,
         "",
         [](Simulator &sim) { QVERIFY(!sim.receiving()); }},
        {"start",
         {"start", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Receiving is switched off first, as otherwise the command would have nothing to
             // change and the final check would prove nothing.
             sim.setReceiving(false);
             return {{"/receiving", true}};
         },
         0,
         "",
         [](Simulator &sim) { QVERIFY(sim.receiving()); }},
        {"mode",
         {"mode", "3", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             return {{"/mode", 3}};
         },
         0,
         "",
         [](Simulator &sim) { QCOMPARE(sim.mode(), 3); }},
        {"network",
         {"network", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             // The reply's total_task and node_nums come out as total_tasks and nodes.
             sim.setData("client/globalstatistics",
                         {{"total_workload", 1234567}, {"total_task", 999}, {"node_nums", 12}});
             return {{"/total_workload", 1234567}, {"/total_tasks", 999}, {"/nodes", 12}};
         },
         0},
        {"income",
         {"income", "--json", "0xabc"},
         [](Simulator &sim, const QString &) -> Expect {
             // The income list arrives under `data` and is expected under `records`; the account
             // is the address given on the command line.
             sim.setData("client/incomerecord",
                         {{"total", 1},
                          {"data", json::array({{{"time", "2024-05-09"}, {"type", "Reward"}, {"income", 1.5}}})}});
             return {{"/account", "0xabc"},
                     {"/records/0/time", "2024-05-09"},
                     {"/records/0/type", "Reward"},
                     {"/records/0/income", 1.5}};
         },
         0},
        {"workload of the newest days",
         {"workload", "--json", "--days", "2"},
         [](Simulator &sim, const QString &) -> Expect {
             // Three days are sent, newest first, and two are asked for.
             sim.setData(
                 "client/tasksperday",
                 {{"total", 3},
                  {"data",
                   json::array(
                       {{{"time", "2024-05-09"}, {"exec_duration", "5h"}, {"total_workload", 10}, {"total_tasks", 1}},
                        {{"time", "2024-05-08"}, {"exec_duration", "6h"}, {"total_workload", 20}, {"total_tasks", 2}},
                        {{"time", "2024-05-07"},
                         {"exec_duration", "7h"},
                         {"total_workload", 30},
                         {"total_tasks", 3}}})}});
             // Only 2024-05-08 has global figures. Days are matched by date and not by position:
             // the first day gets null, while the second gets 900 and 90 although its global entry
             // stands first in its list.
             sim.setData(
                 "client/globaltasksperday",
                 {{"total", 1},
                  {"data", json::array({{{"time", "2024-05-08"}, {"total_workload", 900}, {"total_tasks", 90}}})}});
             return {{"/days/0/time", "2024-05-09"}, {"/days/0/global_workload", nullptr},
                     {"/days/1/time", "2024-05-08"}, {"/days/1/global_workload", 900},
                     {"/days/1/global_tasks", 90},   {"/days/1/total_tasks", 2}};
         },
         0},
        {"tasks",
         {"tasks", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             // profit_acc is expected whole here although --full is not given.
             sim.setData("client/taskreward", {{"total", 1},
                                               {"data", json::array({{{"time", "t"},
                                                                      {"id", "9"},
                                                                      {"type", "Inference"},
                                                                      {"base_model", "m"},
                                                                      {"workload", 7},
                                                                      {"income", 0.5},
                                                                      {"profit_acc", kAccountB}}})}});
             return {{"/tasks/0/id", "9"}, {"/tasks/0/workload", 7}, {"/tasks/0/profit_acc", kAccountB}};
         },
         0},

        // Services that fail.
        {"node down",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             // The simulator is healthy; commands() gives this row its own env file, which names
             // the closed node. The expected text stops before the port because that differs from
             // run to run.
             fixedNode(sim);
             return {};
         },
         1,
         "node service at http://127.0.0.1:"},
        {"node down given on the command line", {"gpus", "--node", "DEAD"}, none, 1, "Connection refused"},
        {"reply is not JSON",
         {"gpus"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setFault("list/gpu/info", Fault{0, FaultKind::InvalidJson});
             return {};
         },
         1,
         "list/gpu/info: reply is not JSON"},
        {"reply with code 500",
         {"hardware"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setFault("get/hardware/info", Fault{0, FaultKind::Code500});
             return {};
         },
         1,
         "code 500"},
        {"HTML error page",
         {"network"},
         [](Simulator &sim, const QString &) -> Expect {
             // The body is HTML, so ovrinctl has to report it without being able to read a JSON
             // error from it.
             sim.setFault("client/globalstatistics", Fault{0, FaultKind::Http500Html});
             return {};
         },
         1,
         "not a JSON object"},
        {"state of the wrong type",
         {"status"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // A valid reply whose data is a string where an object belongs.
             sim.setData("get/running/state", "running");
             return {};
         },
         1,
         "the running state is not a JSON object"},
        {"state missing a field",
         {"status"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Replaces the whole state, so running_time is really absent and the error has to
             // name that field.
             sim.setData("get/running/state",
                         {{"completed_task_count", 1}, {"nm_delay_time", "1ms"}, {"nm_location", "x"}});
             return {};
         },
         1,
         "has no `running_time`"},
        {"GPU with a text temperature",
         {"gpus"},
         [](Simulator &sim, const QString &) -> Expect {
             // Only `temp` is wrong; the other fields are valid so that the message can concern
             // nothing else.
             sim.setGpus(json::array(
                 {{{"seq", 0}, {"model", "m"}, {"temp", "hot"}, {"usage", 1}, {"power_rating", 1}, {"mem_total", 1}}}));
             return {};
         },
         1,
         "`temp` is not a number"},
        {"account list of the wrong type",
         {"accounts"},
         [](Simulator &sim, const QString &) -> Expect {
             // An object stands where the list of accounts belongs.
             sim.setData("list/benefit/acc", {{"a", 1}});
             return {};
         },
         1,
         "not a list"},
        {"huge GPU list",
         {"gpus", "--timeout", "120"},
         [](Simulator &sim, const QString &) -> Expect {
             // One entry takes about 100 bytes as compact JSON, so 120000 of them make roughly 12
             // MB, enough to pass ovrinctl's limit on a reply. The long --timeout in the arguments
             // keeps a slow transfer from failing as a time-out instead.
             json gpus = json::array();
             for (int i = 0; i < 120000; ++i)
                 gpus.push_back({{"seq", i},
                                 {"model", "RTX 4090 24G"},
                                 {"temp", 61},
                                 {"usage", 50.5},
                                 {"power_rating", 300},
                                 {"mem_total", 25769803776LL}});
             sim.setGpus(gpus);
             return {};
         },
         1,
         "larger than"},
        {"node that hangs",
         {"gpus", "--timeout", "1"},
         [](Simulator &sim, const QString &) -> Expect {
             // The node accepts the request but does not finish it, so ovrinctl's own limit of one
             // second has to end the run.
             sim.setFault("list/gpu/info", Fault{0, FaultKind::Hang});
             return {};
         },
         1,
         "timed out"},

        // Wrong usage.
        {"no command", {}, none, 2, "no command given"},
        {"unknown command", {"frobnicate"}, none, 2, "unknown command 'frobnicate'"},
        {"unknown option", {"status", "--bogus"}, none, 2, "bogus"},
        {"option of another command", {"gpus", "--days", "3"}, none, 2, "days"},
        {"mode out of range", {"mode", "4"}, none, 2, "1, 2 or 3"},
        {"missing argument", {"income"}, none, 2, "income takes ADDRESS"},
        {"extra argument", {"status", "now"}, none, 2, "status takes no arguments"},
        {"bad time-out", {"status", "--timeout", "soon"}, none, 2, "--timeout"},
        {"node that is not an http origin",
         {"status", "--node", "ftp://127.0.0.1:1"},
         none,
         2,
         "not an http or https origin"},
        {"node with a path", {"status", "--node", "http://127.0.0.1:1/api"}, none, 2, "no path"},
        {"bad env action", {"env", "frob"}, none, 2, "unknown env action"},
        {"env set-node without a URL", {"env", "set-node"}, none, 2, "takes a URL"},
    };
    return table;
}

} // namespace

// Runs the command table and a few separate checks against one simulator shared by all tests. Qt
// Test calls initTestCase() once and init() before each test row, and takes the rows of a test
// from the slot with the same name plus _data.
class TestCtl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        // Started only to obtain a port that was free a moment ago. The origin is read while it
        // runs; once it is stopped, a connection to it is refused.
        QVERIFY(m_dead.start());
        m_deadNode = QString::fromStdString(m_dead.nodeOrigin());
        m_dead.stop(); // its port is now closed
        // pointAt() takes the node first and the console second, the reverse of their order in the
        // file it writes.
        m_home.pointAt(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()));
    }

    // Clears what the row before left behind, such as faults, replies, the mode and the request
    // count, so rows do not depend on their order.
    void init() { m_sim.reset(); }

    // Passes an index instead of the Case itself, because a test column needs a type known to Qt's
    // meta-type system and int already is one.
    void commands_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << int(i);
    }

    void commands()
    {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        // Has to come before the run: it loads the replies that ovrinctl will fetch.
        const Expect expect = c.setup(m_sim, m_deadNode);
        // A copy, because the table is shared and constant while DEAD is replaced inside the
        // strings.
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("DEAD"), m_deadNode);
        // Wrapping the name in a QByteArray compares the text; two plain char pointers would be
        // compared by address.
        if (QByteArray(c.name) == "node down") {
            // The env file points at a node that is not there.
            ovrin::test::CtlHome home;
            // A separate home leaves the env file used by the other rows alone. The console still
            // points at the live simulator, so only the node can be the cause of the failure.
            home.pointAt(m_deadNode, QString::fromStdString(m_sim.consoleOrigin()));
            return check(c, home.run(args), expect);
        }
        // ovrinctl's own time-outs end every case; this wait only catches a
        // run that never ends, with room for a build several times slower.
        check(c, m_home.run(args, 150000), expect);
        // A failed check inside check() returns from check() only, so this step still runs and may
        // report a second failure.
        if (c.after)
            c.after(m_sim);
    }

    void helpOfEachCommand_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *name : {"status", "start", "stop", "mode", "switch-account", "gpus", "hardware", "accounts",
                                 "income", "workload", "tasks", "network", "env", "serve-metrics"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // The env file points at the live simulator, so a request sent by mistake would be counted
    // there. init() has reset the count before each command.
    void helpOfEachCommand()
    {
        QFETCH(QString, command);
        const auto r = m_home.run({command, QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("Usage: ovrinctl " + command.toUtf8()), r.out.constData());
        QVERIFY(r.err.isEmpty());
        QCOMPARE(m_sim.requestCount(), size_t(0)); // help sends nothing
    }

    // The lag as nodes send it, in the forms they use, and what is not a lag.
    void lagIsReadInSeconds_data()
    {
        // Both columns hold JSON text, which lets one column carry strings, numbers and null. "31"
        // with its quotes is a JSON string, and 31 without them is a number.
        QTest::addColumn<QByteArray>("sent"); // JSON
        QTest::addColumn<QByteArray>("seconds"); // JSON: a number, or null when it does not read
        QTest::newRow("milliseconds") << QByteArray(R"("26ms")") << QByteArray("0.026");
        QTest::newRow("seconds with a blank") << QByteArray(R"("0.4 s")") << QByteArray("0.4");
        // Blanks around the value and the case of the unit do not matter: 12 MS is 12 / 1000 =
        // 0.012.
        QTest::newRow("blanks around, capitals") << QByteArray(R"(" 12 MS ")") << QByteArray("0.012");
        QTest::newRow("microseconds") << QByteArray(R"("250us")") << QByteArray("0.00025");
        QTest::newRow("micro sign") << QByteArray(R"("5 µs")") << QByteArray("0.000005");
        // Without a unit the value counts as milliseconds, whether sent as text or as a number: 31
        // gives 0.031.
        QTest::newRow("text without a unit") << QByteArray(R"("31")") << QByteArray("0.031");
        QTest::newRow("number") << QByteArray("31") << QByteArray("0.031");
        // From here on the text does not read as a lag. That is no error: the command still exits
        // with 0 and reports null.
        QTest::newRow("word") << QByteArray(R"("soon")") << QByteArray("null");
        QTest::newRow("two points") << QByteArray(R"("1.5.2ms")") << QByteArray("null");
        QTest::newRow("no leading digit") << QByteArray(R"(".5s")") << QByteArray("null");
        QTest::newRow("negative") << QByteArray(R"("-3ms")") << QByteArray("null");
        // Starts with an m like ms, so the unit has to be matched as a whole and not by its first
        // letter.
        QTest::newRow("unknown unit") << QByteArray(R"("3 min")") << QByteArray("null");
        QTest::newRow("words after") << QByteArray(R"("3 ms late")") << QByteArray("null");
        QTest::newRow("empty") << QByteArray(R"("")") << QByteArray("null");
    }

    void lagIsReadInSeconds()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, seconds);
        fixedNode(m_sim);
        // Replaces the state set by fixedNode(). The other fields stay valid, so that only the lag
        // varies between rows.
        m_sim.setData("get/running/state", {{"running_time", QDateTime::currentSecsSinceEpoch() - 60},
                                            {"completed_task_count", 1},
                                            {"nm_location", "Lisbon"},
                                            {"nm_delay_time", json::parse(sent.toStdString())}});
        const auto r = m_home.run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        const json doc = json::parse(r.out.toStdString());
        // Compares parsed values and not text, so 0.000005 and 5e-06 are equal. There is no
        // tolerance: a result that differs in its last bit fails.
        QVERIFY2(doc.at("/network_lag_seconds"_json_pointer) == json::parse(seconds.toStdString()), r.out.constData());
    }

    void textOutputUsesTheScreensFormats()
    {
        fixedNode(m_sim);
        const auto r = m_home.run({QStringLiteral("status")});
        QCOMPARE(r.exitCode, 0);
        const QString text = QString::fromUtf8(r.out);
        // The running time is cut before its last digit because the clock goes on during the test.
        // It starts at 01:01:01 and still matches up to 01:01:09.
        for (const char *part : {"Rate             12.5 TP/ s", "Running Time     01:01:0", "61℃", "50.5%", "300W",
                                 "24G", "Profit Account   0x1111************************1111", "1234.5 ZUV"})
            QVERIFY2(text.contains(QString::fromUtf8(part)),
                     qPrintable(text + QStringLiteral("\nmissing: ") + QString::fromUtf8(part)));
    }

private:
    // Judges one finished run. Each failed macro returns from here at once, so the later steps can
    // rely on the earlier ones. A run that hit the wait limit arrives with exit code -1 and not as
    // crashed, so it fails at the exit status.
    void check(const Case &c, const ovrin::test::CtlResult &r, const Expect &expect)
    {
        QVERIFY2(!r.crashed, r.err.constData());
        QVERIFY2(r.exitCode == c.exitCode, qPrintable(QStringLiteral("exit %1, wanted %2; stderr: %3")
                                                          .arg(r.exitCode)
                                                          .arg(c.exitCode)
                                                          .arg(QString::fromUtf8(r.err))));
        if (c.exitCode == 0) {
            // A command that succeeds must leave stderr empty, so even a stray warning fails the
            // row.
            QVERIFY2(r.err.isEmpty(), r.err.constData());
            json doc;
            try {
                // The parser rejects anything after the first document, so extra lines on stdout
                // fail here too.
                doc = json::parse(r.out.toStdString());
            } catch (const std::exception &e) {
                QFAIL(qPrintable(
                    QStringLiteral("not one JSON document: %1\n%2").arg(e.what(), QString::fromUtf8(r.out))));
            }
            // Only the listed members are checked; others in the output are ignored.
            for (const auto &[pointer, value] : expect) {
                const json::json_pointer p(pointer);
                // Tested first because at() throws on a missing member, which would end the test
                // without this message.
                QVERIFY2(doc.contains(p), (pointer + " missing in " + doc.dump()).c_str());
                // Equality ignores the number type, so 1000 equals 1000.0; the type check below is
                // what tells them apart.
                QVERIFY2(doc.at(p) == value, (pointer + ": " + doc.at(p).dump() + ", wanted " + value.dump()).c_str());
                // Numbers are numbers, whole ones written without a fraction.
                if (value.is_number_integer())
                    QVERIFY2(doc.at(p).is_number_integer(), (pointer + " is not a whole number").c_str());
            }
        } else {
            // A failing command must not leave part of a result on stdout, where a script might
            // read it.
            QVERIFY2(r.out.isEmpty(), r.out.constData());
            // For a row that leaves errorHas at its empty default this holds for any text.
            QVERIFY2(r.err.contains(c.errorHas), r.err.constData());
            if (c.exitCode == 1) // the reason on one line
                QCOMPARE(r.err.count('\n'), 1);
        }
    }

    // Plays both services, the node and the console, each under its own origin.
    Simulator m_sim;
    // Is stopped again in initTestCase() and serves no request; only its former address is used.
    Simulator m_dead;
    QString m_deadNode;
    // Its temporary directory is removed together with the test object, after the last test.
    ovrin::test::CtlHome m_home;
};

// Creates an application object without a GUI, so the tests run where there is no display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
