// ovrinctl against the loopback simulator: each command's JSON output checked
// field by field, its exit status, and its one line on stderr when it fails.

#include "ctlrun.h"
#include "simulator.h"
#include "testsupport.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QTest>

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <vector>

using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using json = nlohmann::json;

namespace {

// The three accounts differ in their repeated digit, so an output that names the wrong account
// cannot match by chance. The masked forms below keep the first six and the last four characters:
// kAccountA becomes 0x1111, a run of stars, then 1111.
const std::string kAccountA = "0x1111111111111111111111111111111111111111";
const std::string kAccountB = "0x2222222222222222222222222222222222222222";
const std::string kAccountC = "0x3333333333333333333333333333333333333333";
const char kMaskedA[] = "0x1111************************1111";
const char kMaskedB[] = "0x2222************************2222";
const char kMaskedC[] = "0x3333************************3333";
// A double on purpose: sizes built from it are fed to the simulator as floating-point numbers,
// while the expected values are written as integers. 24 * kGiB goes in as 25769803776.0 and has to
// come out as the whole number 25769803776, which check() tells apart.
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Expected members: a JSON pointer and the value found there; a text that
// starts with '~' is a part the text there must hold.
using Expect = std::vector<std::pair<std::string, json>>;

// One row of commands(). The texts DEAD and SIM in args are placeholders, replaced just before the
// run by the origin of the closed port and that of the simulated node, since neither port is known
// when the table is written.
struct Case
{
    const char *name;
    QStringList args;
    // Runs before ovrinctl does: it loads the simulator and returns what the JSON must hold. The
    // expectations are returned and not stored in the row because some, such as the node's origin,
    // exist only once the simulator has started. An empty result with a non-zero exitCode tells
    // check() that stdout must stay empty.
    std::function<Expect(Simulator &, const QString &deadNode)> setup;
    // In this table 2 goes with wrong usage, 3 with a failure on the console's side alone, and 1
    // with the other failures, such as a node that fails or an empty account list.
    int exitCode;
    // For exit status 1, 2 and 3: a part of the stderr line. status prints what
    // it read whatever its exit status: its members are checked as well.
    const char *errorHas = "";
    std::function<void(Simulator &)> after = {}; // checks of the simulator's state afterwards
};

// A healthy node with two GPUs and three accounts. Rows call it first and then spoil or replace
// one part, so whatever a row changes must come after this call or it would be overwritten.
void fixedNode(Simulator &sim)
{
    // running_time is the moment the node started, not a duration. 3661 seconds ago is 1 hour, 1
    // minute and 1 second, which the text output shows as 01:01:01;
    // textOutputUsesTheScreensFormats() leaves out the last digit, so the run may take some
    // seconds.
    const auto now = QDateTime::currentSecsSinceEpoch();
    sim.setData("get/running/state", {{"running_time", now - 3661},
                                      {"completed_task_count", 42},
                                      {"nm_ip_addr", "203.0.113.9"},
                                      {"nm_location", "Lisbon"},
                                      {"nm_delay_time", "26ms"}});
    sim.setData("get/running/tp", 12.5);
    // The figures mix whole numbers and fractions, as in a usage of 50.5 beside one of 99, so the
    // rows can see both that a fraction survives and that a whole number is not given one.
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
    // disk_size is a floating-point literal, and the hardware row expects the integer 500000000000
    // back. The sizes in bytes are thus checked for being written whole, and not as
    // 500000000000.0.
    sim.setData("get/hardware/info", {{"cpu_name", "Test CPU"},
                                      {"cpu_frequency", "3.60GHz"},
                                      {"cpu_usage", 27.5},
                                      {"ram_usage", 40},
                                      {"disk_usage", 68.8},
                                      {"ram_size", 16 * kGiB},
                                      {"disk_size", 500e9}});
    sim.setAccounts({kAccountA, kAccountB, kAccountC});
    // The first of the three is in use, so a plain switch would go to kAccountB. The row that
    // tests the wrap-around sets kAccountC itself.
    sim.setCurrentAccount(kAccountA);
    // The reply belongs to the operation and not to an account, so a lookup for any of the three
    // gets these figures. They agree with each other: 1000 unclaimed and 234.5 claimed make
    // 1234.5.
    sim.setData("client/totalreward", {{"total", 1234.5}, {"unclaimed", 1000}, {"claimed", 234.5}});
}

// The setup for rows that need nothing special and expect no JSON. It still makes the node
// healthy, so a usage error has to come from the command line and not from a service that had
// nothing to answer. With its empty result check() demands an empty stdout.
Expect none(Simulator &sim, const QString &)
{
    fixedNode(sim);
    return {};
}

// The table is built once, on the first call, and lives until the program ends. commands_data()
// hands out positions in it and commands() keeps a reference to a row, so both must see the same
// unchanging vector. The lambdas do not run while it is built.
const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {"status",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // An empty errors object is how a complete reading looks; a part that fails appears
             // there by name. The fractions are compared exactly, so the lag text 26ms has to give
             // the same double as the literal 0.026.
             return {{"/schema", 1},
                     {"/errors", json::object()},
                     {"/receiving", true},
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
             fixedNode(sim);
             return {{"/account", kAccountA}};
         },
         0},
        {"status of an idle node",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // A rate of 0 is a reading and has to stay distinct from null, which stands for a
             // rate that could not be read. As the expected 0 is an integer, 0.0 would be refused
             // too.
             sim.setData("get/running/tp", 0);
             sim.setReceiving(false);
             return {{"/rate_tp_per_second", 0}, {"/receiving", false}};
         },
         0},
        {"status without an account in use",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // No account in use is a normal state: both members are null, yet the exit status is
             // 0 and stderr is empty. Compare the rows where a null comes with an entry under
             // errors.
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
             // The node's own identifier is compared with the simulator's value as it stands,
             // although --full is not given; only profit accounts are expected in masked form.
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
             // accounts gives all or nothing. The empty expectation makes check() require an empty
             // stdout, so no partial list may be printed when a lookup fails, unlike status, which
             // prints what it has. The simulator knows the operation in lower case, while the
             // error line spells it client/TotalReward.
             sim.setFault("client/totalreward", Fault{0, FaultKind::Code500});
             return {};
         },
         3,
         "client/TotalReward"},
        {"switch to the next account",
         {"switch-account", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Starting from the last account of the list makes the switch wrap around: after
             // kAccountC comes kAccountA. The row's final check asks the simulator itself, since
             // the printed JSON alone would not show that the switch reached the node.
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
             return {{"/account", kAccountB}, {"/previous_account", kAccountA}};
         },
         0,
         "",
         [](Simulator &sim) { QCOMPARE(sim.currentAccount(), kAccountB); }},
        {"switch with no account listed",
         {"switch-account"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Has to follow fixedNode(), which fills the list. With nothing to switch to, the
             // command must fail with its reason on stderr and print no result.
             sim.setAccounts({});
             return {};
         },
         1,
         "no profit account"},
        {"stop",
         {"stop", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             return {{"/receiving", false}};
         },
         0,
         "",
         [](Simulator &sim) { QVERIFY(!sim.receiving()); }},
        {"start",
         {"start", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Turned off first, so that the command has something to change; otherwise the check
             // of the simulator's state afterwards would pass even if start sent nothing.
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
             sim.setData("client/globalstatistics",
                         {{"total_workload", 1234567}, {"total_task", 999}, {"node_nums", 12}});
             return {{"/total_workload", 1234567}, {"/total_tasks", 999}, {"/nodes", 12}};
         },
         0},
        {"income",
         {"income", "--json", "0xabc"},
         [](Simulator &sim, const QString &) -> Expect {
             // The address given on the command line has five characters, fewer than the ten a
             // masked account keeps visible, and is expected back whole without --full.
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
             // The node reports three days, newest first, and --days 2 asks for the two newest,
             // 2024-05-09 and 2024-05-08.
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
             // The global list holds one day only, and not the newest, to show that the two lists
             // are joined by date. Joined by position, its 900 would land on 2024-05-09; instead
             // that day gets null and 2024-05-08 gets 900.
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
             sim.setData("client/taskreward", {{"total", 1},
                                               {"data", json::array({{{"time", "t"},
                                                                      {"id", "9"},
                                                                      {"type", "Inference"},
                                                                      {"base_model", "m"},
                                                                      {"workload", 7},
                                                                      {"income", 0.5},
                                                                      {"profit_acc", kAccountB}}})}});
             return {{"/tasks/0/id", "9"}, {"/tasks/0/workload", 7}, {"/tasks/0/profit_acc", kMaskedB}};
         },
         0},
        {"tasks whole accounts",
         {"tasks", "--json", "--full"},
         [](Simulator &sim, const QString &) -> Expect {
             // The record carries just id and profit_acc, and the command is still expected to
             // succeed: a task lacking the other fields is accepted, while a running state lacking
             // running_time is an error.
             sim.setData("client/taskreward",
                         {{"total", 1}, {"data", json::array({{{"id", "9"}, {"profit_acc", kAccountB}}})}});
             return {{"/tasks/0/profit_acc", kAccountB}};
         },
         0},
        {"every document has its schema",
         {"env", "show", "--json"},
         [](Simulator &, const QString &) -> Expect {
             // The leading ~ asks for a part only, because the file lies in a temporary home whose
             // path changes with each run.
             return {{"/schema", 1}, {"/file", "~ovrin/env.json"}};
         },
         0},
        {"origin with a trailing slash",
         {"gpus", "--json", "--node", "SIM/"},
         [](Simulator &sim, const QString &) -> Expect {
             // SIM/ becomes the node's origin followed by a slash. The check afterwards looks at
             // the path the simulator received, which must be /api/v1/power/list/gpu/info with one
             // slash at its start and not two.
             fixedNode(sim);
             return {{"/schema", 1}, {"/gpus/1/model", "RTX A6000 48G"}};
         },
         0,
         "",
         [](Simulator &sim) { QCOMPARE(sim.requests("list/gpu/info").at(0).path, "/api/v1/power/list/gpu/info"); }},
        {"text from a service stays text in JSON",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The location holds terminal control characters. The comparison is made after
             // parsing, so JSON may escape them as it likes, but the text read back must equal
             // what the node sent. The escaping shown in the text output must not leak into the
             // JSON.
             sim.setData("get/running/state", {{"running_time", 1},
                                               {"completed_task_count", 1},
                                               {"nm_location", "\x1b]0;owned\x07\u009b2J"},
                                               {"nm_delay_time", "1ms"}});
             return {{"/location", "\x1b]0;owned\x07\u009b2J"}};
         },
         0},

        // status prints every figure it read and marks each part that failed.
        {"status: console down",
         {"status", "--json", "--console", "DEAD"},
         [](Simulator &sim, const QString &) -> Expect {
             // The console address on the command line overrides the env file's, so the node still
             // answers and only the reward is lost. DEAD in the expected error is replaced by
             // check(), just as commands() replaces it in the arguments.
             fixedNode(sim);
             return {{"/receiving", true},
                     {"/rate_tp_per_second", 12.5},
                     {"/gpus/1/temperature_celsius", 70},
                     {"/account", kMaskedA},
                     {"/account_total_reward", nullptr},
                     {"/errors/reward", "~console service at DEAD, client/TotalReward"}};
         },
         3,
         "reward: console service at"},
        {"status: hardware answers code 500",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             sim.setFault("get/hardware/info", Fault{0, FaultKind::Code500});
             return {{"/cpu_utilization_percent", nullptr},
                     {"/disk_utilization_percent", nullptr},
                     {"/errors/hardware", "~code 500"},
                     {"/rate_tp_per_second", 12.5},
                     {"/account_total_reward", 1234.5}};
         },
         1,
         "hardware: node service at"},
        {"status: rate with null data",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // The null stands beside an error here, as a reply whose data is null counts as a
             // failed reading of the rate. The other parts must not be affected.
             sim.setFault("get/running/tp", Fault{0, FaultKind::DataNull});
             return {{"/rate_tp_per_second", nullptr},
                     {"/errors/rate", "~not a number"},
                     {"/completed_tasks", 42},
                     {"/account_total_reward", 1234.5}};
         },
         1,
         "rate: node service at"},
        {"status: a record missing a field",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // Replaces the whole record with one that lacks running_time. One missing field makes
             // the entire record unusable: completed_tasks is null although a count of 1 was sent.
             // receiving stays true, so it does not depend on this record.
             sim.setData("get/running/state",
                         {{"completed_task_count", 1}, {"nm_delay_time", "1ms"}, {"nm_location", "x"}});
             return {{"/completed_tasks", nullptr}, {"/errors/state", "~has no `running_time`"}, {"/receiving", true}};
         },
         1,
         "has no `running_time`"},
        {"status of several nodes, in order",
         {"status", "--json", "--node", "SIM", "--node", "DEAD", "--node", "SIM/"},
         [](Simulator &sim, const QString &dead) -> Expect {
             fixedNode(sim);
             const std::string node = sim.nodeOrigin();
             // With more than one --node the figures move into a nodes array that follows the
             // order of the options, each entry with its own errors. The dead node in the middle
             // must not stop the third. SIM/ is reported as the plain origin, without its slash.
             return {{"/schema", 1},
                     {"/nodes/0/node", node},
                     {"/nodes/0/rate_tp_per_second", 12.5},
                     {"/nodes/0/errors", json::object()},
                     {"/nodes/1/node", dead.toStdString()},
                     {"/nodes/1/rate_tp_per_second", nullptr},
                     {"/nodes/1/errors/state", "~Connection refused"},
                     {"/nodes/2/node", node},
                     {"/nodes/2/account_total_reward", 1234.5}};
         },
         1,
         "get/running/state: Connection refused"},

        // Services that fail.
        {"node down",
         {"status", "--json"},
         [](Simulator &sim, const QString &dead) -> Expect {
             // This row's arguments name no address. commands() recognises the row by its name and
             // gives it an env file that points at the closed port, so the name here and the one
             // compared there must change together.
             fixedNode(sim);
             return {{"/node", dead.toStdString()},
                     {"/receiving", nullptr},
                     {"/gpus", nullptr},
                     {"/account", nullptr},
                     {"/account_total_reward", nullptr},
                     {"/errors/state", "~Connection refused"},
                     {"/errors/account", "~Connection refused"}};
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
             sim.setFault("client/globalstatistics", Fault{0, FaultKind::Http500Html});
             return {};
         },
         3,
         "not a JSON object"},
        {"console failing after the node answered",
         {"tasks"},
         [](Simulator &sim, const QString &) -> Expect {
             // tasks asks the node first and then the console. Here the node answers and the
             // console fails, which gives 3; the two rows further down fail on get/worker/info and
             // give 1. Together they pin that the exit status tells which side failed.
             sim.setFault("client/taskreward", Fault{0, FaultKind::Code500});
             return {};
         },
         3,
         "client/TaskReward: the service answered code 500"},
        {"console record that cannot be used",
         {"network"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setData("client/globalstatistics", {{"total_workload", "many"}});
             return {};
         },
         3,
         "`total_workload` is not a number"},
        {"node record that cannot be used, before the console is asked",
         {"tasks"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setData("get/worker/info", {{"worker_acc", 7}});
             return {};
         },
         1,
         "`worker_acc` is not a text"},
        {"node failing before the console is asked",
         {"tasks"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setFault("get/worker/info", Fault{0, FaultKind::Code500});
             return {};
         },
         1,
         "get/worker/info: the service answered code 500"},
        {"state of the wrong type",
         {"status", "--json"},
         [](Simulator &sim, const QString &) -> Expect {
             fixedNode(sim);
             // A text where an object is expected. The expected error has no leading ~, so check()
             // compares it as a whole: the JSON entry must be exactly this sentence, while stderr
             // only has to contain it.
             sim.setData("get/running/state", "running");
             return {{"/errors/state", "the running state is not a JSON object"}};
         },
         1,
         "the running state is not a JSON object"},
        {"GPU with a text temperature",
         {"gpus"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setGpus(json::array(
                 {{{"seq", 0}, {"model", "m"}, {"temp", "hot"}, {"usage", 1}, {"power_rating", 1}, {"mem_total", 1}}}));
             return {};
         },
         1,
         "`temp` is not a number"},
        {"account list of the wrong type",
         {"accounts"},
         [](Simulator &sim, const QString &) -> Expect {
             sim.setData("list/benefit/acc", {{"a", 1}});
             return {};
         },
         1,
         "not a list"},
        {"huge GPU list",
         {"gpus", "--timeout", "120"},
         [](Simulator &sim, const QString &) -> Expect {
             json gpus = json::array();
             // An entry takes about 100 bytes as compact JSON, so 120000 of them make a reply of
             // roughly 12 MB, which must be refused for its size. The long --timeout in the
             // arguments keeps a slow transfer from ending as a time-out, which would be a
             // different error.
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
             // The short --timeout in the arguments is what ends this run. Without it the row
             // would last as long as the command's default limit.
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
        {"node with two slashes", {"status", "--node", "http://127.0.0.1:1//"}, none, 2, "no path"},
        {"several nodes for another command",
         {"gpus", "--node", "SIM", "--node", "SIM"},
         none,
         2,
         "--node is given 2 times; only status takes several nodes"},
        {"watch: a program that is not there",
         {"watch", "--exec", "/nonexistent/on-event"},
         none,
         2,
         "--exec: '/nonexistent/on-event' is not a program"},
        {"watch: no interval", {"watch", "--interval", "0"}, none, 2, "--interval wants"},
        {"watch: part of a poll", {"watch", "--hold", "1.5"}, none, 2, "--hold wants a whole number"},
        {"watch: several nodes", {"watch", "--node", "SIM", "--node", "SIM"}, none, 2, "only status takes several"},
        {"several consoles", {"status", "--console", "SIM", "--console", "SIM"}, none, 2, "--console is given 2 times"},
        {"bad env action", {"env", "frob"}, none, 2, "unknown env action"},
        {"env set-node without a URL", {"env", "set-node"}, none, 2, "takes a URL"},
    };
    return table;
}

} // namespace

// Runs the real ovrinctl executable as a child process in every test and judges it by its exit
// status, its two output streams and what the simulator saw. The simulator, the closed port and
// the home are shared by the whole run, and a test that needs another env file makes a home of its
// own.
class TestCtl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order counts: the simulator's origins can be read once it has started, and the env file
    // written last is made from them. If this fails, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        QVERIFY(m_dead.isValid());
        m_deadNode = m_dead.origin();
        m_home.pointAt(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()));
    }

    // Qt Test calls this before each row and not just before each function, so replies, faults and
    // counted requests from one row do not reach the next. The tests that expect no request at all
    // rely on it. It does not touch m_preset, which its own test clears.
    void init() { m_sim.reset(); }

    void commands_data()
    {
        // Only the position in the table travels through the test data. A column type must be
        // known to Qt's meta-type system, and passing a number avoids registering Case with its
        // functions.
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << int(i);
    }

    void commands()
    {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        // Must come before the run, since this call is also what loads the simulator with the
        // row's replies and faults.
        const Expect expect = c.setup(m_sim, m_deadNode);
        // A copy, because the replacements work in place and the table is constant. They act
        // inside a string as well: SIM/ turns into the origin with a slash after it, as the
        // trailing-slash rows need.
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("DEAD"), m_deadNode);
        args.replaceInStrings(QStringLiteral("SIM"), QString::fromStdString(m_sim.nodeOrigin()));
        if (QByteArray(c.name) == "node down") {
            // The env file points at a node that is not there.
            ovrin::test::CtlHome home;
            // Only the node's address is dead; the console stays reachable, so every error the row
            // sees has its cause in the node.
            home.pointAt(m_deadNode, QString::fromStdString(m_sim.consoleOrigin()));
            return check(c, home.run(args), expect);
        }
        // ovrinctl's own time-outs end every case; this wait only catches a
        // run that never ends, with room for a build several times slower.
        check(c, m_home.run(args, 150000), expect);
        // Most rows leave this function empty, and calling an empty std::function throws. It runs
        // after the process has ended, when the simulator's state is final.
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

    void helpOfEachCommand()
    {
        QFETCH(QString, command);
        // The option follows the command, so this asks for the help of that command and not for
        // the general one. The text has to go to stdout with exit status 0, and stderr must stay
        // empty.
        const auto r = m_home.run({command, QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("Usage: ovrinctl " + command.toUtf8()), r.out.constData());
        QVERIFY(r.err.isEmpty());
        QCOMPARE(m_sim.requestCount(), size_t(0)); // help sends nothing
    }

    // The lag as nodes send it, in the forms they use, and what is not a lag.
    void lagIsReadInSeconds_data()
    {
        QTest::addColumn<QByteArray>("sent"); // JSON
        QTest::addColumn<QByteArray>("seconds"); // JSON: a number, or null when it does not read
        // The unit sets the divisor: 26ms is 26 / 1000 = 0.026 s, and 250us is 250 / 1000000 =
        // 0.00025 s. Blanks around the text or before the unit, and capitals, do not matter.
        QTest::newRow("milliseconds") << QByteArray(R"("26ms")") << QByteArray("0.026");
        QTest::newRow("seconds with a blank") << QByteArray(R"("0.4 s")") << QByteArray("0.4");
        QTest::newRow("blanks around, capitals") << QByteArray(R"(" 12 MS ")") << QByteArray("0.012");
        QTest::newRow("microseconds") << QByteArray(R"("250us")") << QByteArray("0.00025");
        QTest::newRow("micro sign") << QByteArray(R"("5 µs")") << QByteArray("0.000005");
        // Without a unit the figure counts as milliseconds, so the text 31 and the bare number 31
        // both give 0.031.
        QTest::newRow("text without a unit") << QByteArray(R"("31")") << QByteArray("0.031");
        QTest::newRow("number") << QByteArray("31") << QByteArray("0.031");
        QTest::newRow("word") << QByteArray(R"("soon")") << QByteArray("null");
        QTest::newRow("two points") << QByteArray(R"("1.5.2ms")") << QByteArray("null");
        QTest::newRow("no leading digit") << QByteArray(R"(".5s")") << QByteArray("null");
        QTest::newRow("negative") << QByteArray(R"("-3ms")") << QByteArray("null");
        // The unit has to match as a whole. A reader content with the first letter would take min
        // for a unit it knows and report a wrong lag instead of null.
        QTest::newRow("unknown unit") << QByteArray(R"("3 min")") << QByteArray("null");
        QTest::newRow("words after") << QByteArray(R"("3 ms late")") << QByteArray("null");
        QTest::newRow("empty") << QByteArray(R"("")") << QByteArray("null");
    }

    void lagIsReadInSeconds()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, seconds);
        fixedNode(m_sim);
        // Replaces the record set by fixedNode() with one in which just the lag varies. The column
        // is parsed as JSON first, so a row can send a real number, a text or an empty text.
        m_sim.setData("get/running/state", {{"running_time", QDateTime::currentSecsSinceEpoch() - 60},
                                            {"completed_task_count", 1},
                                            {"nm_location", "Lisbon"},
                                            {"nm_delay_time", json::parse(sent.toStdString())}});
        const auto r = m_home.run({QStringLiteral("status"), QStringLiteral("--json")});
        // A lag that does not read is no failure of the command: the rows that expect null want
        // exit status 0 as well.
        QCOMPARE(r.exitCode, 0);
        const json doc = json::parse(r.out.toStdString());
        // Both sides are compared as parsed JSON values and not as text, so 5e-06 and 0.000005
        // count as the same number.
        QVERIFY2(doc.at("/network_lag_seconds"_json_pointer) == json::parse(seconds.toStdString()), r.out.constData());
    }

    void textOutputUsesTheScreensFormats()
    {
        fixedNode(m_sim);
        const auto r = m_home.run({QStringLiteral("status")});
        QCOMPARE(r.exitCode, 0);
        // Decoded as UTF-8 so that parts such as 61℃ compare as characters; CtlHome sets a UTF-8
        // locale for the child process. Each part is only searched for, but the blanks within it
        // are exact and so fix the width of the label column.
        const QString text = QString::fromUtf8(r.out);
        for (const char *part : {"Rate             12.5 TP/ s", "Running Time     01:01:0", "61℃", "50.5%", "300W",
                                 "24G", "Profit Account   0x1111************************1111", "1234.5 ZUV"})
            QVERIFY2(text.contains(QString::fromUtf8(part)),
                     qPrintable(text + QStringLiteral("\nmissing: ") + QString::fromUtf8(part)));
    }

    // The text marks each part that failed, and text that came from outside
    // reaches the terminal with its control characters escaped, on stdout and
    // on stderr.
    void textOutputIsMarkedAndSafe_data()
    {
        QTest::addColumn<QByteArray>("location"); // the node's location, JSON
        QTest::addColumn<QByteArray>("env"); // an env file of its own; empty: the test's
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("outHas");
        QTest::addColumn<QByteArrayList>("errHas");
        const QStringList status{QStringLiteral("status")};
        // Both status rows expect exit status 1 whatever their location holds, because the test
        // body makes the hardware request fail. The first hardware line gives the reason, the next
        // says just FAILED, and the location, read by another request, is still printed.
        QTest::newRow("a failed part") << QByteArray(R"("Lisbon")") << QByteArray() << status << 1
                                       << QByteArrayList{"Rate             12.5 TP/ s\n",
                                                         "CPU Occupancy    FAILED: node service at",
                                                         "RAM Occupancy    FAILED\n", "Location         Lisbon\n"}
                                       << QByteArrayList{"ovrinctl: hardware: node service at"};
        QTest::newRow("control characters on stdout")
            << QByteArray("\"\\u001b]0;owned\\u0007\\u009b2J\\nLisbon\\t\"") << QByteArray() << status << 1
            << QByteArrayList{"Location         \\x1b]0;owned\\x07\\u009b2J\\x0aLisbon\\x09\n"} << QByteArrayList{};
        // Here the outside text comes from the env file: the bad console address is quoted in the
        // error message and must be escaped there too. The file needs no node entry, because
        // network uses the console alone.
        QTest::newRow("control characters on stderr")
            << QByteArray(R"("Lisbon")")
            << QByteArray("{\"console_api\":{\"target\":\"http://\\u001b[2J\\u009b1m\",\"path\":\"/public/api/\"}}")
            << QStringList{QStringLiteral("network")} << 1 << QByteArrayList{}
            << QByteArrayList{"'http://\\x1b[2J\\u009b1m' is not an http or https origin"};
    }

    void textOutputIsMarkedAndSafe()
    {
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, env);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, outHas);
        QFETCH(QByteArrayList, errHas);
        fixedNode(m_sim);
        m_sim.setFault("get/hardware/info", Fault{0, FaultKind::Code500});
        m_sim.setData("get/running/state", {{"running_time", QDateTime::currentSecsSinceEpoch() - 60},
                                            {"completed_task_count", 1},
                                            {"nm_location", json::parse(location.toStdString())},
                                            {"nm_delay_time", "1ms"}});
        // Made for every row but used only when the row brings an env file, so that the shared
        // home keeps its valid one for the tests that follow.
        ovrin::test::CtlHome own;
        if (!env.isEmpty())
            QVERIFY(own.writeEnv(env));
        // Both operands are objects of the same type, so the choice yields a reference to one of
        // them. Nothing is copied, which CtlHome could not do anyway, as it holds a QTemporaryDir.
        const auto r = (env.isEmpty() ? m_home : own).run(args);
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        for (const QByteArray &part : outHas)
            QVERIFY2(r.out.contains(part), r.out.constData());
        for (const QByteArray &part : errHas)
            QVERIFY2(r.err.contains(part), r.err.constData());
        // Applies to both streams in every row, beyond the parts a row names. The cast to uchar
        // matters: where char is signed, the bytes of a UTF-8 character are negative and would
        // wrongly fall below 0x20.
        for (const QByteArray *stream : {&r.out, &r.err}) {
            for (const char c : *stream)
                QVERIFY2(uchar(c) >= 0x20 || c == '\n', qPrintable(QString::fromUtf8(*stream)));
            // The byte test above cannot catch this one: U+009B is written in UTF-8 as C2 9B, both
            // above 0x20. It shows only after decoding.
            QVERIFY2(!QString::fromUtf8(*stream).contains(QChar(0x9b)), stream->constData());
        }
    }

    // The env file serves only when it can: one that cannot be read, holds no
    // profile or no usable address for a service the command uses is refused
    // with the file and the reason, and nothing is sent, to the preset least
    // of all. Only an absent file lets the preset serve, with a warning.
    void envFileIsUsedOnlyWhenSound_data()
    {
        QTest::addColumn<QByteArray>("env"); // "ABSENT": no file; "FOLDER": a folder in its place
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("errHas");
        QTest::addColumn<bool>("toPreset"); // whether the preset's console is reached
        const QStringList network{QStringLiteral("network"), QStringLiteral("--json")};
        // SIM and SIMCONSOLE stand for origins that are known at run time; the test body replaces
        // them in the finished text.
        const json node = {{"target", "SIM"}, {"path", "/api/v1/power/"}};
        auto text = [](const json &j) { return QByteArray::fromStdString(j.dump()); };
        auto withConsole = [&](const json &console) { return text({{"local_api", node}, {"console_api", console}}); };
        const QByteArray nodeOnly = text({{"local_api", node}});
        QTest::newRow("not JSON") << QByteArray("{\"console_api\":") << network << 1 << QByteArray("parse error")
                                  << false;
        // An empty file is still a file, so it is refused like one without a profile. Only the row
        // ABSENT, where nothing exists at the path, may fall back on the preset.
        QTest::newRow("empty") << QByteArray("") << network << 1 << QByteArray("holds no profile") << false;
        QTest::newRow("null") << QByteArray("null") << network << 1 << QByteArray("holds no profile") << false;
        QTest::newRow("a list") << QByteArray("[1]") << network << 1 << QByteArray("holds no profile") << false;
        // A folder at the file's path cannot be read as a file by any user. Taking away the read
        // permission would not do, since root could still open the file.
        QTest::newRow("unreadable") << QByteArray("FOLDER") << network << 1 << QByteArray("cannot use ") << false;
        QTest::newRow("no console entry")
            << nodeOnly << network << 1 << QByteArray("`console_api` is not an object") << false;
        // An entry with an address but no path gets the same message as a missing entry: half an
        // entry does not count, and the missing half is not filled in from the preset.
        QTest::newRow("console entry without a path") << withConsole({{"target", "SIM"}}) << network << 1
                                                      << QByteArray("`console_api` is not an object") << false;
        QTest::newRow("empty console address") << withConsole({{"target", ""}, {"path", "/public/api/"}}) << network
                                               << 1 << QByteArray("gives no console service address") << false;
        QTest::newRow("console address not an origin")
            << withConsole({{"target", "ftp://127.0.0.1:9"}, {"path", "/public/api/"}}) << network << 1
            << QByteArray("`console_api`: 'ftp://127.0.0.1:9' is not an http or https origin") << false;
        // An env file is judged by what the command needs. The same text that fails for network
        // passes for gpus, which asks the node alone, and without a warning.
        QTest::newRow("an entry the command does not use")
            << nodeOnly << QStringList{"gpus", "--json"} << 0 << QByteArray() << false;
        QTest::newRow("address with a trailing slash")
            << withConsole({{"target", "SIMCONSOLE/"}, {"path", "/public/api/"}}) << network << 0 << QByteArray()
            << false;
        QTest::newRow("absent: the preset, with a warning")
            << QByteArray("ABSENT") << network << 0 << QByteArray("warning: there is no ") << true;
    }

    void envFileIsUsedOnlyWhenSound()
    {
        QFETCH(QByteArray, env);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, errHas);
        QFETCH(bool, toPreset);
        // The preset's console address is on loopback: a simulator there
        // counts what reaches it.
        if (!m_preset) {
            // Started on first use and kept for the later rows, because it needs one fixed port,
            // which must be free on the machine. The tests that do not look at the preset can run
            // without it.
            Simulator::Options options;
            options.consolePort = 8087;
            m_preset = std::make_unique<Simulator>(options);
            QVERIFY2(m_preset->start(), "the preset's console port 8087 is taken");
        }
        // init() resets only m_sim, so the count left by an earlier row has to be cleared here for
        // the check of toPreset to mean this run alone.
        m_preset->clearRequests();
        m_sim.setData("client/globalstatistics", {{"total_workload", 1}, {"total_task", 2}, {"node_nums", 3}});
        ovrin::test::CtlHome home;
        const QString ownEnv = home.envPath();
        // The home starts with its folder but no env file. Creating a path with the file's own
        // name puts a folder in its place, and ABSENT removes even the folder around it. For the
        // other rows SIMCONSOLE must be replaced before SIM: the shorter name is the start of the
        // longer, and the other order would leave an origin with CONSOLE stuck to it.
        if (env == "FOLDER")
            QVERIFY(QDir().mkpath(ownEnv));
        else if (env == "ABSENT")
            QVERIFY(QDir(QFileInfo(ownEnv).path()).removeRecursively());
        else
            QVERIFY(home.writeEnv(env.replace("SIMCONSOLE", QByteArray::fromStdString(m_sim.consoleOrigin()))
                                      .replace("SIM", QByteArray::fromStdString(m_sim.nodeOrigin()))));
        const auto r = home.run(args);
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        // Checked before the two outcomes part, so it holds for refused files and for accepted
        // ones: a request reaches the preset exactly when the row says so.
        QCOMPARE(m_preset->requestCount() > 0, toPreset);
        if (exitCode == 0) {
            // Parsed without exceptions, so that broken output fails the check below and prints
            // what was received. On success an empty errHas means that stderr must be empty, while
            // the ABSENT row needs its warning there beside a valid document.
            const json doc = json::parse(r.out.toStdString(), nullptr, false);
            QVERIFY2(!doc.is_discarded() && doc.value("schema", 0) == 1, r.out.constData());
            QVERIFY2(errHas.isEmpty() ? r.err.isEmpty() : r.err.contains(errHas), r.err.constData());
            return;
        }
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        // A refused file must also stop requests to the addresses it does give, such as a sound
        // node entry beside a bad console entry.
        QCOMPARE(m_sim.requestCount(), size_t(0));
        QVERIFY2(r.err.startsWith(QStringLiteral("ovrinctl: cannot use %1").arg(ownEnv).toUtf8()), r.err.constData());
        QVERIFY2(r.err.contains(errHas), r.err.constData());
    }

    // A command given every address it uses reads no env file and makes no folder.
    void givenAddressesLeaveHomeAlone_data()
    {
        // Each row gives exactly the addresses its command uses: status needs both, gpus the node,
        // network the console. Leaving one out would send ovrinctl to the env file, which does not
        // exist here.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("status") << QStringList{"status", "--json", "--node", "SIM", "--console", "CONSOLE"};
        QTest::newRow("gpus") << QStringList{"gpus", "--json", "--node", "SIM"};
        QTest::newRow("network") << QStringList{"network", "--json", "--console", "CONSOLE"};
    }

    void givenAddressesLeaveHomeAlone()
    {
        QFETCH(QStringList, args);
        fixedNode(m_sim);
        m_sim.setData("client/globalstatistics", {{"total_workload", 1}, {"total_task", 2}, {"node_nums", 3}});
        ovrin::test::CtlHome home;
        // CtlHome makes this folder in its constructor. It has to go first, or the check at the
        // end could not tell whether ovrinctl had made one. rmdir() removes only an empty folder,
        // so it also confirms that no env file was there.
        QVERIFY(QDir(home.path()).rmdir(QStringLiteral("ovrin")));
        args.replaceInStrings(QStringLiteral("CONSOLE"), QString::fromStdString(m_sim.consoleOrigin()));
        args.replaceInStrings(QStringLiteral("SIM"), QString::fromStdString(m_sim.nodeOrigin()));
        const auto r = home.run(args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // An absent env file normally brings a warning. None may appear here, as the file was not
        // needed.
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/ovrin")));
    }

private:
    // Judges a finished run in steps: no crash, the right exit status, then the streams. A failing
    // check returns from this function only, so commands() goes on to the row's own check
    // afterwards.
    void check(const Case &c, const ovrin::test::CtlResult &r, const Expect &expect)
    {
        // Tested first because the exit code of a crashed process means nothing. A run that
        // exceeded its wait is not marked as crashed; it keeps the exit code -1 and fails at the
        // next check.
        QVERIFY2(!r.crashed, r.err.constData());
        QVERIFY2(r.exitCode == c.exitCode, qPrintable(QStringLiteral("exit %1, wanted %2; stderr: %3")
                                                          .arg(r.exitCode)
                                                          .arg(c.exitCode)
                                                          .arg(QString::fromUtf8(r.err))));
        // A failing run takes this branch too when its row lists members, which is how status is
        // checked for printing what it read beside its errors. Without members a failure goes to
        // the other branch, where stdout must be empty.
        if (c.exitCode == 0 || !expect.empty()) {
            if (c.exitCode == 0)
                QVERIFY2(r.err.isEmpty(), r.err.constData());
            else
                QVERIFY2(r.err.contains(c.errorHas), r.err.constData());
            json doc;
            // parse() throws on an empty output and on text after the end of the document, so a
            // stray line or a second document fails here.
            try {
                doc = json::parse(r.out.toStdString());
            } catch (const std::exception &e) {
                QFAIL(qPrintable(
                    QStringLiteral("not one JSON document: %1\n%2").arg(e.what(), QString::fromUtf8(r.out))));
            }
            for (const auto &[pointer, value] : expect) {
                const json::json_pointer p(pointer);
                // Tested before the value is read, because at() throws for a missing member and
                // the message would not show the document. A member expected to be null must
                // therefore be present and null, not left out.
                QVERIFY2(doc.contains(p), (pointer + " missing in " + doc.dump()).c_str());
                // The text ~code 500 asks only that the member is a text containing code 500. An
                // expected text without the mark has to match in full.
                if (value.is_string() && value.get<std::string>().starts_with('~')) {
                    std::string part = value.get<std::string>().substr(1);
                    // Fills in the address of the closed port, which the table could not know:
                    // ~console service at DEAD, client/TotalReward is searched for with the real
                    // origin in place of DEAD. Only the first DEAD is replaced.
                    if (const auto at = part.find("DEAD"); at != std::string::npos)
                        part.replace(at, 4, m_deadNode.toStdString());
                    QVERIFY2(doc.at(p).is_string() && doc.at(p).get<std::string>().find(part) != std::string::npos,
                             (pointer + ": " + doc.at(p).dump() + ", wanted a text with " + part).c_str());
                    continue;
                }
                // The library compares numbers by value, so 42 and 42.0 are equal here. That is
                // why an expected integer gets a second test of its type, which refuses 42.0.
                QVERIFY2(doc.at(p) == value, (pointer + ": " + doc.at(p).dump() + ", wanted " + value.dump()).c_str());
                // Numbers are numbers, whole ones written without a fraction.
                if (value.is_number_integer())
                    QVERIFY2(doc.at(p).is_number_integer(), (pointer + " is not a whole number").c_str());
            }
        } else {
            QVERIFY2(r.out.isEmpty(), r.out.constData());
            QVERIFY2(r.err.contains(c.errorHas), r.err.constData());
            // Only status 1 is held to a single line. For 2 and 3 the expected part has to be
            // present, whatever else stderr holds.
            if (c.exitCode == 1) // the reason on one line
                QCOMPARE(r.err.count('\n'), 1);
        }
    }

    Simulator m_sim;
    // Supplies an origin where connections are refused, on which the rows expecting Connection
    // refused depend. It is a member so that it lasts as long as the tests that use its port.
    ovrin::test::ClosedPort m_dead;
    std::unique_ptr<Simulator> m_preset;
    QString m_deadNode;
    // Its env file is written once and read by most runs. No test may change it; those that need
    // another text, or no file, create their own CtlHome.
    ovrin::test::CtlHome m_home;
};

// A main without a GUI: the tests need an event loop for QProcess but no display, so they also run
// where there is none.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
