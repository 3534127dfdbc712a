// The loopback simulator of the node and console services, driven over real
// HTTP: the envelope and data of every route, the state that POSTs change,
// each fault kind, the request log, and the lifecycle (stop() lets hanging
// requests go, both ports listen on loopback only).

#include "simulator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE

#include <QDate>

#include <future>
#include <memory>
#include <set>

// Lets QCOMPARE print JSON values.
namespace nlohmann {
// QtTest finds this overload by argument-dependent lookup, so it has to stand in nlohmann's own
// namespace. QCOMPARE frees the returned text with delete[], hence the qstrdup() copy: c_str()
// alone would point into a temporary string.
inline char *toString(const json &j) { return qstrdup(j.dump().c_str()); }
} // namespace nlohmann

using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using json = nlohmann::json;

namespace {

// The simulator and the static seededAccounts() and seededWorkerAccount() must be given the same
// seed; only then can a test know the accounts in advance.
constexpr unsigned kSeed = 7;

// What is left of an exchange once the connection is gone. parsed() does not throw: text that is
// not JSON, an empty body included, becomes a discarded value, which the tests for HTML and broken
// replies look for.
struct Reply
{
    int status = -1; // -1: no HTTP reply at all
    std::string contentType;
    std::string body;
    json parsed() const { return json::parse(body, nullptr, false); }
};

// Sends one request over a client of its own, so calls from several threads share no connection.
// Anything but "POST" goes out as GET, without the body; a POST is labelled application/json. The
// call blocks until a reply, an error or the read timeout.
Reply call(int port, const std::string &method, const std::string &path, const std::string &body = {},
           int readTimeoutSecs = 30)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(readTimeoutSecs, 0);
    httplib::Result r = method == "POST" ? client.Post(path.c_str(), body, "application/json")
                                         : client.Get(path.c_str());
    Reply out;
    // The result is false when the connection is refused or dropped or the read times out; the
    // status then stays -1, which stopLetsHangingRequestsGo() checks.
    if (r) {
        out.status = r->status;
        out.contentType = r->get_header_value("Content-Type");
        out.body = r->body;
    }
    return out;
}

std::string typeOf(const json &v)
{
    // Asked first, because is_number() is true for integers as well. A parsed 3 is "integer", 3.0
    // is "number".
    if (v.is_number_integer())
        return "integer";
    if (v.is_number())
        return "number";
    return v.type_name(); // "object", "array", "string", "boolean", "null"
}

// "name:type" for every member the client reads; "number" accepts integers too.
bool hasFields(const json &o, const QStringList &fields, QString *why)
{
    // Without this test a list or a number would be reported as missing its first member, or pass
    // when no fields are asked for. `why` is written only on failure.
    if (!o.is_object()) {
        *why = QStringLiteral("not an object: %1").arg(QString::fromStdString(o.dump()));
        return false;
    }
    for (const QString &f : fields) {
        const QString name = f.section(':', 0, 0);
        const QString type = f.section(':', 1, 1);
        const auto it = o.find(name.toStdString());
        if (it == o.end()) {
            *why = QStringLiteral("missing %1 in %2").arg(name, QString::fromStdString(o.dump()));
            return false;
        }
        const std::string got = typeOf(*it);
        // A whole value may be written without a fraction, so "temp:number" takes 61 as well as
        // 61.5. The reverse does not hold: "seq:integer" refuses 1.0.
        if (got != type.toStdString() && !(type == "number" && got == "integer")) {
            *why = QStringLiteral("%1 is %2, not %3").arg(name, QString::fromStdString(got), type);
            return false;
        }
    }
    return true;
}

bool isAddress(const json &v)
{
    if (!v.is_string())
        return false;
    const std::string s = v.get<std::string>();
    // "0x" and 40 hex digits make 42 characters; the search starts at index 2 because the x is no
    // hex digit.
    return s.size() == 42 && s.starts_with("0x")
           && s.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

// Local addresses ("0100007F") of the sockets listening on `port`, from the
// kernel's table, for IPv4 or IPv6.
QStringList listeners(const QString &table, int port)
{
    // A table that cannot be opened counts as one without listeners, which is right for tcp6 on a
    // machine without IPv6.
    QFile f(table);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    f.readLine(); // header
    while (!f.atEnd()) {
        const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(' ');
        if (cols.size() < 4 || cols[3] != QLatin1String("0A")) // 0A: LISTEN
            continue;
        const QString local = cols[1];
        if (local.section(':', 1, 1).toInt(nullptr, 16) == port)
            out << local.section(':', 0, 0);
    }
    return out;
}

// An operation is the rest of the path behind these bases, as in "get/running/tp". The same string
// names it for faults, data and the request log.
const std::string kNode = "/api/v1/power/";
const std::string kConsole = "/public/api/";

} // namespace

// Drives a simulator over HTTP and compares the replies with what its C++ methods report. init()
// and cleanup() run around each data row, so a row starts from fresh seeded state and cannot lean
// on what another row changed.
class TestSimulator : public QObject
{
    Q_OBJECT

private:
    // A pointer, since tests also stop, replace and restart the simulator. It is still null while
    // the `_data` functions run, because init() comes later.
    std::unique_ptr<Simulator> sim;
    Reply node(const std::string &op, const std::string &method = "GET", const std::string &body = {})
    {
        return call(sim->nodePort(), method, kNode + op, body);
    }
    Reply console(const std::string &op, const json &body)
    {
        return call(sim->consolePort(), "POST", kConsole + op, body.dump());
    }
    // The reply's `data`, after checking that it is a good envelope.
    json dataOf(const Reply &r)
    {
        // A bad envelope only causes a warning here. Without `data` the result is null, and it is
        // left to the caller's comparison to fail. value() throws on anything but an object, so
        // is_object() is asked before it.
        const json j = r.parsed();
        if (r.status != 200 || !j.is_object() || j.value("code", 0) != 200 || !j.contains("data"))
            qWarning("not a good reply: %d %s", r.status, r.body.c_str());
        return j.is_object() ? j.value("data", json()) : json();
    }

private slots:
    void init()
    {
        Simulator::Options o;
        o.seed = kSeed;
        o.threads = 16;
        sim = std::make_unique<Simulator>(o);
        QVERIFY(sim->start());
    }
    void cleanup() { sim.reset(); }

    void everyRouteAnswersWithAnEnvelope_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("body");
        // Besides the names typeOf() returns, "records" stands for an object with `total` and an
        // array `data`. For "array" without fields the elements have to be addresses.
        QTest::addColumn<QString>("dataType");
        QTest::addColumn<QStringList>("fields"); // of the data object, or of each element / row

        // The bodies come from static functions, because no simulator exists yet when the rows are
        // made. The account at index 1 shows that a listed account other than the current one,
        // index 0, is answered too.
        const QString worker = QString::fromStdString(
            json{{"worker_acc", Simulator::seededWorkerAccount(kSeed)}}.dump());
        const QString profit = QString::fromStdString(json{{"profit_acc", Simulator::seededAccounts(kSeed)[1]}}.dump());
        const QStringList daily{"time:string", "exec_duration:string", "total_workload:integer", "total_tasks:integer"};

        QTest::newRow("running state") << "node"
                                       << "GET"
                                       << "get/running/state"
                                       << ""
                                       << "object"
                                       << QStringList{"running_time:integer", "completed_task_count:integer",
                                                      "nm_ip_addr:string", "nm_location:string",
                                                      "nm_delay_time:string"};
        QTest::newRow("rate") << "node"
                              << "GET"
                              << "get/running/tp"
                              << ""
                              << "number" << QStringList{};
        QTest::newRow("receiving") << "node"
                                   << "GET"
                                   << "get/recv/status"
                                   << ""
                                   << "boolean" << QStringList{};
        QTest::newRow("set receiving") << "node"
                                       << "POST"
                                       << "update/recv/status"
                                       << R"({"is_recv":true})"
                                       << "boolean" << QStringList{};
        QTest::newRow("gpus") << "node"
                              << "GET"
                              << "list/gpu/info"
                              << ""
                              << "array"
                              << QStringList{"seq:integer",         "model:string",      "temp:number",  "usage:number",
                                             "power_rating:number", "mem_total:integer", "status:string"};
        QTest::newRow("hardware") << "node"
                                  << "GET"
                                  << "get/hardware/info"
                                  << ""
                                  << "object"
                                  << QStringList{"cpu_name:string",  "cpu_frequency:string", "cpu_usage:number",
                                                 "ram_usage:number", "disk_usage:number",    "ram_size:integer",
                                                 "disk_size:integer"};
        QTest::newRow("current benefit") << "node"
                                         << "GET"
                                         << "get/current/benefit"
                                         << ""
                                         << "string" << QStringList{};
        QTest::newRow("benefit list") << "node"
                                      << "GET"
                                      << "list/benefit/acc"
                                      << ""
                                      << "array" << QStringList{};
        QTest::newRow("join benefit") << "node"
                                      << "POST"
                                      << "join/benefit/acc"
                                      << QString::fromStdString(
                                             json{{"address", Simulator::seededAccounts(kSeed)[1]}}.dump())
                                      << "string" << QStringList{};
        QTest::newRow("switch mode") << "node"
                                     << "POST"
                                     << "switch/mode"
                                     << R"({"type":2})"
                                     << "integer" << QStringList{};
        QTest::newRow("worker") << "node"
                                << "GET"
                                << "get/worker/info"
                                << ""
                                << "object" << QStringList{"worker_acc:string"};

        QTest::newRow("total reward") << "console"
                                      << "POST"
                                      << "client/totalreward" << profit << "object"
                                      << QStringList{"total:number", "unclaimed:number", "claimed:number"};
        QTest::newRow("global statistics")
            << "console"
            << "POST"
            << "client/globalstatistics"
            << "{}"
            << "object" << QStringList{"total_workload:integer", "total_task:integer", "node_nums:integer"};
        QTest::newRow("statistics") << "console"
                                    << "POST"
                                    << "client/statistics" << worker << "object"
                                    << QStringList{"total_workload:integer", "total_task:integer"};
        QTest::newRow("tasks per day") << "console"
                                       << "POST"
                                       << "client/tasksperday" << worker << "records" << daily;
        // A fixed window in the past, 28 days with both ends counted, so the request does not
        // depend on today's date.
        QTest::newRow("global tasks per day") << "console"
                                              << "POST"
                                              << "client/globaltasksperday"
                                              << R"({"start_time":"2024-04-12","end_time":"2024-05-09T15:59:59.999Z"})"
                                              << "records" << daily;
        // Asked for by worker account like the daily tasks, whereas total reward and income record
        // are asked for by profit account.
        QTest::newRow("task reward") << "console"
                                     << "POST"
                                     << "client/taskreward" << worker << "records"
                                     << QStringList{"time:string",       "id:string",        "type:string",
                                                    "base_model:string", "workload:integer", "income:number",
                                                    "profit_acc:string"};
        QTest::newRow("income record") << "console"
                                       << "POST"
                                       << "client/incomerecord" << profit << "records"
                                       << QStringList{"time:string", "type:string", "income:number"};
    }

    void everyRouteAnswersWithAnEnvelope()
    {
        QFETCH(QString, service);
        QFETCH(QString, method);
        QFETCH(QString, operation);
        QFETCH(QString, body);
        QFETCH(QString, dataType);
        QFETCH(QStringList, fields);

        const bool isNode = service == "node";
        const Reply r = call(isNode ? sim->nodePort() : sim->consolePort(), method.toStdString(),
                             (isNode ? kNode : kConsole) + operation.toStdString(), body.toStdString());
        // The HTTP status and the `code` in the envelope can differ, as with the fault code500,
        // which gives status 200 and code 500. Both have to be checked.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.contentType, std::string("application/json"));
        const json j = r.parsed();
        QVERIFY2(j.is_object(), r.body.c_str());
        QCOMPARE(j.value("code", 0), 200);
        QCOMPARE(j.value("msg", std::string()), std::string("success"));
        QVERIFY(j.contains("data"));
        const json &data = j["data"];

        QString why;
        if (dataType == "records") {
            QVERIFY2(hasFields(data, {"total:integer", "data:array"}, &why), qPrintable(why));
            // Without this check, and its counterpart for arrays, an empty list would pass the
            // loop untested.
            QVERIFY2(!data["data"].empty(), "the seeded data has rows for every list");
            QCOMPARE(data["total"].get<std::size_t>(), data["data"].size());
            for (const json &row : data["data"])
                QVERIFY2(hasFields(row, fields, &why), qPrintable(why));
        } else if (dataType == "array") {
            QVERIFY2(data.is_array() && !data.empty(), data.dump().c_str());
            for (const json &e : data)
                QVERIFY2(fields.isEmpty() ? isAddress(e) : hasFields(e, fields, &why), qPrintable(why));
        } else if (dataType == "object") {
            QVERIFY2(hasFields(data, fields, &why), qPrintable(why));
        } else {
            // A rate that happens to be whole is "integer" to typeOf(), so for "number" any
            // numeric value is let in.
            QVERIFY2(typeOf(data) == dataType.toStdString() || (dataType == "number" && data.is_number()),
                     data.dump().c_str());
        }
        // A caller treats 0, false, null and "" as no data: no good seeded reply may carry them.
        QVERIFY(data != json(0) && data != json(false) && !data.is_null() && data != json(""));
    }

    void seededDataLooksLikeANode()
    {
        const json gpus = dataOf(node("list/gpu/info"));
        QVERIFY(gpus.size() >= 3 && gpus.size() <= 4);
        std::set<json> seqs;
        for (const json &g : gpus) {
            seqs.insert(g["seq"]);
            // 8 GiB in bytes, 8589934592. The LL is needed, since 8 << 30 does not fit an int.
            QVERIFY(g["mem_total"].get<std::int64_t>() >= 8LL << 30);
            QVERIFY(g["usage"].get<double>() >= 0 && g["usage"].get<double>() <= 100);
        }
        QCOMPARE(seqs.size(), gpus.size()); // `seq` tells the GPUs apart

        const json state = dataOf(node("get/running/state"));
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // `running_time` is compared as a Unix time in seconds that lies over an hour back. A time
        // in milliseconds, about a thousand times larger, would fail.
        QVERIFY(state["running_time"].get<std::int64_t>() < now - 3600);
        QVERIFY(QString::fromStdString(state["nm_delay_time"].get<std::string>()).endsWith("ms"));

        const json accounts = dataOf(node("list/benefit/acc"));
        QVERIFY(accounts.size() >= 3);
        // The first listed account is the current one at the start; the tests for joining and
        // failed posts build on that.
        QCOMPARE(dataOf(node("get/current/benefit")), accounts[0]);
        QCOMPARE(accounts.get<std::vector<std::string>>(), Simulator::seededAccounts(kSeed));
        // A generator that ignored its seed would still pass the line above.
        QVERIFY(Simulator::seededAccounts(kSeed) != Simulator::seededAccounts(kSeed + 1));

        const json reward = dataOf(console("client/totalreward", {{"profit_acc", accounts[0]}}));
        // Sums of doubles need not match to the last bit: 0.1 + 0.2 is not 0.3. Both sides are
        // therefore compared as whole ten-thousandths, 3000 and 3000 in that example.
        QCOMPARE(std::round((reward["claimed"].get<double>() + reward["unclaimed"].get<double>()) * 1e4),
                 std::round(reward["total"].get<double>() * 1e4));
    }

    void dailyRowsComeNewestFirstAndMergeWithTheNetwork()
    {
        // The client's road: the worker's days, then the network's days for the
        // window from the oldest to the end of the newest; every day must match.
        const std::string worker = dataOf(node("get/worker/info"))["worker_acc"];
        const json mine = dataOf(console("client/tasksperday", {{"worker_acc", worker}}))["data"];
        QVERIFY(mine.size() >= 14);
        // ISO dates sort as text in the order of time, so strings can be compared. The strict `>`
        // also rules out two rows for one day.
        for (std::size_t i = 1; i < mine.size(); ++i)
            QVERIFY2(mine[i - 1]["time"].get<std::string>() > mine[i]["time"].get<std::string>(), mine.dump().c_str());
        const std::string newest = mine.front()["time"];
        QVERIFY(QDate::fromString(QString::fromStdString(newest), Qt::ISODate).isValid());

        // The list is newest first, so back() is the oldest day and opens the window.
        // 15:59:59.999Z is the last millisecond of the newest day at UTC+8.
        const json network = dataOf(
            console("client/globaltasksperday",
                    {{"start_time", mine.back()["time"]}, {"end_time", newest + "T15:59:59.999Z"}}))["data"];
        std::set<std::string> days;
        for (const json &row : network)
            days.insert(row["time"].get<std::string>());
        for (const json &row : mine)
            QVERIFY2(days.count(row["time"].get<std::string>()), row.dump().c_str());
        // The worker's days are distinct and were each found among the network's, so equal sizes
        // mean that the network list has no further day and no duplicate.
        QCOMPARE(network.size(), mine.size());
    }

    void networkDaysFollowTheWindow_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("east of UTC") << R"({"start_time":"2024-05-07","end_time":"2024-05-09T15:59:59.999Z"})" << 200
                                     << QStringList{"2024-05-09", "2024-05-08", "2024-05-07"};
        // West of UTC the end of the local day is already the next UTC day.
        QTest::newRow("west of UTC") << R"({"start_time":"2024-05-08","end_time":"2024-05-10T04:59:59.999Z"})" << 200
                                     << QStringList{"2024-05-10", "2024-05-09", "2024-05-08"};
        QTest::newRow("one day") << R"({"start_time":"2024-02-29","end_time":"2024-02-29T23:59:59.999Z"})" << 200
                                 << QStringList{"2024-02-29"};
        // 1715126400 seconds is 2024-05-08 00:00 UTC: the start may be a number as well as a date
        // text.
        QTest::newRow("seconds") << R"({"start_time":1715126400,"end_time":"2024-05-08T10:00:00.000Z"})" << 200
                                 << QStringList{"2024-05-08"};
        // A reversed window is no error but an empty list with code 200; a missing or unreadable
        // start is refused with 400.
        QTest::newRow("end before start")
            << R"({"start_time":"2024-05-09","end_time":"2024-05-01T00:00:00Z"})" << 200 << QStringList{};
        QTest::newRow("no start") << R"({"end_time":"2024-05-09T15:59:59.999Z"})" << 400 << QStringList{};
        QTest::newRow("not a date") << R"({"start_time":"yesterday","end_time":"2024-05-09"})" << 400 << QStringList{};
    }

    void networkDaysFollowTheWindow()
    {
        QFETCH(QString, body);
        QFETCH(int, code);
        QFETCH(QStringList, days);
        const json j =
            call(sim->consolePort(), "POST", kConsole + "client/globaltasksperday", body.toStdString()).parsed();
        QCOMPARE(j.value("code", 0), code);
        // A refused request is checked for its code alone. For the others the comparison of lists
        // covers the order too, newest day first.
        if (code != 200)
            return;
        QStringList got;
        for (const json &row : j["data"]["data"])
            got << QString::fromStdString(row["time"].get<std::string>());
        QCOMPARE(got, days);
    }

    void unknownRoutesAnswer404Html_data()
    {
        QTest::addColumn<bool>("onNode");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << true << "GET"
                              << "/";
        QTest::newRow("unknown operation") << true << "GET"
                                           << "/api/v1/power/get/nothing";
        // Paths are matched letter by letter: other case, or a doubled slash as in the next row,
        // makes an unknown route.
        QTest::newRow("upper case") << true << "GET"
                                    << "/api/v1/power/GET/RUNNING/STATE";
        QTest::newRow("double slash") << true << "GET"
                                      << "/api/v1/power//get/running/state";
        QTest::newRow("no base path") << true << "GET"
                                      << "/get/running/state";
        // A known path with the wrong method also gets 404, not 405.
        QTest::newRow("GET of a POST operation") << true << "GET"
                                                 << "/api/v1/power/switch/mode";
        QTest::newRow("POST of a GET operation") << true << "POST"
                                                 << "/api/v1/power/get/recv/status";
        QTest::newRow("camel case console path") << false << "POST"
                                                 << "/public/api/client/TotalReward";
        QTest::newRow("node path on the console") << false << "GET"
                                                  << "/api/v1/power/get/running/state";
        QTest::newRow("console path on the node") << true << "POST"
                                                  << "/public/api/client/totalreward";
    }

    void unknownRoutesAnswer404Html()
    {
        QFETCH(bool, onNode);
        QFETCH(QString, method);
        QFETCH(QString, path);
        const Reply r = call(onNode ? sim->nodePort() : sim->consolePort(), method.toStdString(), path.toStdString(),
                             "{}");
        QCOMPARE(r.status, 404);
        QCOMPARE(r.contentType, std::string("text/html"));
        QVERIFY(r.body.find("404") != std::string::npos);
        QVERIFY(r.parsed().is_discarded()); // the client gets text, not JSON
    }

    void receivingFlagSticks()
    {
        QCOMPARE(dataOf(node("get/recv/status")), json(true));
        QCOMPARE(node("update/recv/status", "POST", R"({"is_recv":false})").parsed()["code"], 200);
        QCOMPARE(node("get/recv/status").parsed()["data"], json(false)); // code 200 with data false
        // The flag set over HTTP has to show in the C++ getter too, since both look at the same
        // state. The GPU list follows it: once receiving is off, each GPU reports "Idle".
        QVERIFY(!sim->receiving());
        for (const json &g : dataOf(node("list/gpu/info")))
            QCOMPARE(g["status"], json("Idle"));

        // A body without a boolean changes nothing.
        QCOMPARE(node("update/recv/status", "POST", R"({"is_recv":"true"})").parsed()["code"], 400);
        QCOMPARE(node("update/recv/status", "POST", R"({})").parsed()["code"], 400);
        // The flag is off at this point, so accepting "true" as text or filling in a default of
        // true would show here.
        QVERIFY(!sim->receiving());

        QCOMPARE(node("update/recv/status", "POST", R"({"is_recv":true})").parsed()["code"], 200);
        QCOMPARE(dataOf(node("get/recv/status")), json(true));
    }

    void joiningABenefitAccount_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        // After a refused request this is 0, the account current from the start; after an accepted
        // one it is the index of the address sent.
        QTest::addColumn<int>("currentAfter"); // index into the seeded accounts
        const auto accounts = Simulator::seededAccounts(kSeed);
        auto body = [](const std::string &a) { return QString::fromStdString(json{{"address", a}}.dump()); };
        QTest::newRow("listed") << body(accounts[2]) << 200 << 2;
        QTest::newRow("last listed") << body(accounts.back()) << 200 << int(accounts.size() - 1);
        QTest::newRow("unlisted") << body("0x" + std::string(40, '1')) << 500 << 0;
        // Accounts are matched exactly. toUpper() also turns the prefix into "0X", so it is put
        // back: the row then differs from the listed account in the case of its digits only.
        QTest::newRow("other case") << body(
            QString::fromStdString(accounts[2]).toUpper().replace("0X", "0x").toStdString())
                                    << 500 << 0;
        QTest::newRow("empty") << body("") << 500 << 0;
        QTest::newRow("no address") << "{}" << 500 << 0;
    }

    void joiningABenefitAccount()
    {
        QFETCH(QString, body);
        QFETCH(int, code);
        QFETCH(int, currentAfter);
        const auto accounts = Simulator::seededAccounts(kSeed);
        QCOMPARE(node("join/benefit/acc", "POST", body.toStdString()).parsed()["code"], code);
        QCOMPARE(dataOf(node("get/current/benefit")), json(accounts[currentAfter]));
        QCOMPARE(sim->currentAccount(), accounts[currentAfter]);
    }

    void switchingMode_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("code");
        // A new simulator is in mode 1, so that is what a refused request leaves behind. Only the
        // rows for 2 and 3 show that an accepted mode is stored.
        QTest::addColumn<int>("modeAfter");
        QTest::newRow("1") << R"({"type":1})" << 200 << 1;
        QTest::newRow("2") << R"({"type":2})" << 200 << 2;
        QTest::newRow("3") << R"({"type":3})" << 200 << 3;
        QTest::newRow("0") << R"({"type":0})" << 400 << 1;
        QTest::newRow("4") << R"({"type":4})" << 400 << 1;
        QTest::newRow("text") << R"({"type":"2"})" << 400 << 1;
        QTest::newRow("missing") << R"({})" << 400 << 1;
        QTest::newRow("not JSON") << R"(type=2)" << 400 << 1;
    }

    void switchingMode()
    {
        QFETCH(QString, body);
        QFETCH(int, code);
        QFETCH(int, modeAfter);
        QCOMPARE(node("switch/mode", "POST", body.toStdString()).parsed()["code"], code);
        QCOMPARE(sim->mode(), modeAfter);
    }

    void faultKinds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentType");
        // The rows also use "good", for the ordinary reply that the kind "none" leaves in place.
        QTest::addColumn<QString>("expect"); // "data <json>", "code <n>", "html", "broken", "empty"

        // One operation per service, a GET on the node and a POST on the console, each with eight
        // kinds: 16 rows. Hanging is left to the stop tests, because call() would wait for its
        // timeout.
        for (const char *op : {"get/running/tp", "client/totalreward"}) {
            const QString o = op;
            QTest::addRow("%s none", op) << o << "none" << 200 << "application/json"
                                         << "good";
            QTest::addRow("%s http500Html", op) << o << "http500Html" << 500 << "text/html"
                                                << "html";
            QTest::addRow("%s invalidJson", op) << o << "invalidJson" << 200 << "application/json"
                                                << "broken";
            // The failure sits in the envelope only, with HTTP status 200; http500Html fails at
            // the HTTP level and sends no JSON.
            QTest::addRow("%s code500", op) << o << "code500" << 200 << "application/json"
                                            << "code 500";
            QTest::addRow("%s dataZero", op) << o << "dataZero" << 200 << "application/json"
                                             << "data 0";
            QTest::addRow("%s dataFalse", op) << o << "dataFalse" << 200 << "application/json"
                                              << "data false";
            QTest::addRow("%s dataNull", op) << o << "dataNull" << 200 << "application/json"
                                             << "data null";
            QTest::addRow("%s emptyBody", op) << o << "emptyBody" << 200 << "application/json"
                                              << "empty";
        }
    }

    void faultKinds()
    {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, contentType);
        QFETCH(QString, expect);

        const auto k = ovrin::sim::faultKindFromName(kind.toStdString());
        QVERIFY(k);
        // The name has to survive the way to the enum and back, so both mappings need an entry for
        // a new kind.
        QCOMPARE(QString::fromLatin1(ovrin::sim::faultKindName(*k)), kind);
        sim->setFault(operation.toStdString(), Fault{0, *k});

        const json body = {{"profit_acc", Simulator::seededAccounts(kSeed)[0]}};
        // The prefix "client/" tells the services apart. For a node operation the body is unused.
        auto send = [&](const std::string &op) { return op.starts_with("client/") ? console(op, body) : node(op); };
        const Reply r = send(operation.toStdString());
        QCOMPARE(r.status, status);
        QCOMPARE(QString::fromStdString(r.contentType), contentType);
        // In the HTML, broken and empty cases `j` is a discarded value, on which value() throws;
        // those branches therefore do not read members.
        const json j = r.parsed();
        if (expect == "good") {
            QCOMPARE(j.value("code", 0), 200);
            QVERIFY(j["data"].is_object() || j["data"].is_number());
        } else if (expect == "html") {
            QVERIFY(j.is_discarded());
            QVERIFY(r.body.find("<html>") != std::string::npos);
        } else if (expect == "broken") {
            QVERIFY(!r.body.empty());
            QVERIFY(j.is_discarded());
        } else if (expect == "empty") {
            QVERIFY(r.body.empty());
        } else if (expect.startsWith("code ")) {
            QCOMPARE(j.value("code", 0), expect.mid(5).toInt());
        } else {
            QCOMPARE(j.value("code", 0), 200);
            // `j` is const, and [] on an absent key of a const object is undefined, so contains()
            // comes first. mid(5) cuts off "data ": "data false" leaves "false", which is parsed
            // to the boolean.
            QVERIFY(j.contains("data"));
            QCOMPARE(j["data"], json::parse(expect.mid(5).toStdString()));
        }

        // The fault belongs to its operation alone, and goes with clearFaults().
        const std::string other = operation.startsWith("client/") ? "get/running/tp" : "client/totalreward";
        QCOMPARE(send(other).parsed().value("code", 0), 200);
        sim->clearFaults();
        QCOMPARE(send(operation.toStdString()).parsed().value("code", 0), 200);
    }

    void wildcardFaultIsTheDefault()
    {
        sim->setFault("*", Fault{0, FaultKind::Code500});
        // An entry of its own beats the wildcard even when it is a fault that does nothing, which
        // is how one operation is exempted.
        sim->setFault("get/running/tp", Fault{});
        QCOMPARE(node("get/running/state").parsed()["code"], 500);
        QCOMPARE(console("client/globalstatistics", json::object()).parsed()["code"], 500);
        QCOMPARE(node("get/running/tp").parsed()["code"], 200);
    }

    void failedPostsChangeNoState_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("http500Html") << "http500Html";
        QTest::newRow("invalidJson") << "invalidJson";
        QTest::newRow("code500") << "code500";
        QTest::newRow("emptyBody") << "emptyBody";
    }

    void failedPostsChangeNoState()
    {
        QFETCH(QString, kind);
        const auto k = *ovrin::sim::faultKindFromName(kind.toStdString());
        for (const char *op : {"update/recv/status", "join/benefit/acc", "switch/mode"})
            sim->setFault(op, Fault{0, k});
        const auto accounts = Simulator::seededAccounts(kSeed);
        // Each post carries a valid body that would change the state: receiving off, the account
        // at index 1, mode 3. The replies are ignored and the state is read through the getters,
        // which do not pass through HTTP.
        node("update/recv/status", "POST", R"({"is_recv":false})");
        node("join/benefit/acc", "POST", json{{"address", accounts[1]}}.dump());
        node("switch/mode", "POST", R"({"type":3})");
        QVERIFY(sim->receiving());
        QCOMPARE(sim->currentAccount(), accounts[0]);
        QCOMPARE(sim->mode(), 1);
        // A request that a fault spoils is logged all the same.
        QCOMPARE(sim->requestCount(), std::size_t(3));
    }

    void latencyDelaysOnlyItsOperation()
    {
        sim->setFault("get/running/state", Fault{1500, FaultKind::None});
        auto slow = std::async(std::launch::async, [this] { return node("get/running/state"); });
        // A request is counted on arrival, before its delay. Waiting for that makes sure the slow
        // one is already with the service when the fast one is sent; otherwise the comparison
        // below would prove nothing.
        QTRY_COMPARE(sim->requestCount(), std::size_t(1));
        const Reply fast = node("get/running/tp");
        QCOMPARE(fast.parsed()["code"], 200);
        // A wait of zero seconds only asks for the state. The fast call must be done well within
        // the 1500 ms.
        QVERIFY2(slow.wait_for(std::chrono::seconds(0)) != std::future_status::ready,
                 "the delayed reply overtook an undelayed one");
        QCOMPARE(dataOf(slow.get())["nm_location"].is_string(), true);
    }

    void requestLogKeepsWhatTheClientSent()
    {
        const std::string body = R"({"profit_acc":"0xabc"})";
        node("get/running/tp");
        call(sim->consolePort(), "POST", "/public/api/client/totalreward", body);
        call(sim->nodePort(), "GET", "/api/v1/power/GET/RUNNING/TP");
        call(sim->nodePort(), "GET", "/__sim/state"); // control routes are not logged

        const auto log = sim->requests();
        QCOMPARE(log.size(), std::size_t(3));
        QCOMPARE(log[0].service, std::string("node"));
        QCOMPARE(log[0].method, std::string("GET"));
        QCOMPARE(log[0].path, std::string("/api/v1/power/get/running/tp"));
        QCOMPARE(log[0].operation, std::string("get/running/tp"));
        QCOMPARE(log[1].service, std::string("console"));
        QCOMPARE(log[1].method, std::string("POST"));
        QCOMPARE(log[1].operation, std::string("client/totalreward"));
        QCOMPARE(log[1].contentType, std::string("application/json"));
        QCOMPARE(log[1].body, body);
        QCOMPARE(log[2].operation, std::string("GET/RUNNING/TP")); // logged as sent, though unrouted
        QCOMPARE(sim->requests("client/totalreward").size(), std::size_t(1));
        QCOMPARE(sim->requestCount(), std::size_t(3));

        sim->clearRequests();
        QCOMPARE(sim->requests().size(), std::size_t(0));
        QCOMPARE(sim->requestCount(), std::size_t(0));
    }

    void testsCanReplaceData()
    {
        const std::vector<std::string> mine{"0x" + std::string(40, 'a'), "0x" + std::string(40, 'b')};
        const std::string worker = "0x" + std::string(40, 'c');
        // Read before it is replaced, as the old worker is asked for below and compared with after
        // reset().
        const std::string oldWorker = sim->workerAccount();
        sim->setAccounts(mine);
        sim->setWorkerAccount(worker);
        sim->setGpus(json::array({{{"seq", 9}, {"model", "Test GPU"}}}));
        sim->setData("get/running/tp", 0.5);

        QCOMPARE(dataOf(node("list/benefit/acc")), json(mine));
        // The current account is left alone even when no longer listed.
        QCOMPARE(dataOf(node("get/current/benefit")), json(Simulator::seededAccounts(kSeed)[0]));
        QCOMPARE(node("join/benefit/acc", "POST", json{{"address", mine[1]}}.dump()).parsed()["code"], 200);
        QCOMPARE(dataOf(node("get/current/benefit")), json(mine[1]));
        QCOMPARE(dataOf(node("get/worker/info"))["worker_acc"], json(worker));
        QCOMPARE(dataOf(node("list/gpu/info"))[0]["model"], json("Test GPU"));
        QCOMPARE(dataOf(node("get/running/tp")), json(0.5));

        // Worker figures follow the node's worker account.
        QVERIFY(!dataOf(console("client/tasksperday", {{"worker_acc", worker}}))["data"].empty());
        // An account that is not the node's worker is no error: it gets an empty list here and a
        // total of 0 in the statistics.
        QVERIFY(dataOf(console("client/tasksperday", {{"worker_acc", oldWorker}}))["data"].empty());
        QCOMPARE(dataOf(console("client/statistics", {{"worker_acc", oldWorker}}))["total_task"], json(0));

        sim->clearData("get/running/tp");
        QVERIFY(dataOf(node("get/running/tp")) != json(0.5));

        sim->reset();
        QCOMPARE(sim->accounts(), Simulator::seededAccounts(kSeed));
        QCOMPARE(sim->workerAccount(), oldWorker);
        QVERIFY(dataOf(node("list/gpu/info"))[0]["model"] != json("Test GPU"));
    }

    void controlRoutesSteerARunningSimulator()
    {
        // Control routes are answered on either port and work on the shared state: the console
        // port is used to change node operations, and the node port later to reset.
        const int port = sim->consolePort();
        QCOMPARE(call(port, "POST", "/__sim/fault", R"({"operation":"get/running/tp","kind":"dataZero"})").status, 200);
        QCOMPARE(node("get/running/tp").parsed()["data"], json(0));
        QCOMPARE(call(port, "POST", "/__sim/fault", R"({"operation":"get/running/tp","kind":"sometimes"})").status,
                 400);
        QCOMPARE(call(port, "POST", "/__sim/data", R"({"operation":"get/running/state","data":{"x":1}})").status, 200);
        QCOMPARE(dataOf(node("get/running/state")), json({{"x", 1}}));
        node("update/recv/status", "POST", R"({"is_recv":false})");
        QCOMPARE(call(port, "GET", "/__sim/state").parsed()["data"]["receiving"], json(false));
        // Three requests have reached the services: get/running/tp, get/running/state and
        // update/recv/status. The calls under /__sim are not counted.
        QCOMPARE(call(port, "GET", "/__sim/requests").parsed()["data"]["count"], json(3));

        QCOMPARE(call(sim->nodePort(), "POST", "/__sim/reset", "").status, 200);
        QCOMPARE(dataOf(node("get/running/tp")).is_number(), true);
        // Only the removal of the fault dataZero can make this other than 0; the two lines after
        // it check the replaced data and the flag.
        QVERIFY(dataOf(node("get/running/tp")) != json(0));
        QVERIFY(dataOf(node("get/running/state")).contains("running_time"));
        QVERIFY(sim->receiving());
    }

    void portsListenOnLoopbackOnly()
    {
        QVERIFY(sim->nodePort() > 0);
        QVERIFY(sim->consolePort() > 0);
        QVERIFY(sim->nodePort() != sim->consolePort());
        QCOMPARE(sim->nodeOrigin(), "http://127.0.0.1:" + std::to_string(sim->nodePort()));
        for (int port : {sim->nodePort(), sim->consolePort()}) {
            // Comparing whole lists demands exactly one listener, on 127.0.0.1. A socket bound to
            // any address would show as 00000000 here, or in the IPv6 table.
            QCOMPARE(listeners("/proc/net/tcp", port), QStringList{"0100007F"});
            QCOMPARE(listeners("/proc/net/tcp6", port), QStringList{});
        }
    }

    void startFailsCleanlyOnATakenPort()
    {
        Simulator::Options o;
        o.threads = 4;
        // Port 0 leaves the choice to the system, so only the console port can clash. After the
        // failure nodePort() has to be 0 again, not the port bound for a while.
        o.nodePort = 0;
        o.consolePort = sim->nodePort(); // taken
        Simulator other(o);
        QVERIFY(!other.start());
        QVERIFY(!other.isRunning());
        QCOMPARE(other.nodePort(), 0);
        // Its node port, bound before the console port failed, was let go again.
        QCOMPARE(listeners("/proc/net/tcp", sim->nodePort()).size(), 1);
        QCOMPARE(dataOf(node("get/recv/status")), json(true));
    }

    void stopLetsHangingRequestsGo()
    {
        // More requests in flight than a default pool has threads, all hanging:
        // every one must reach the service, and stop() must end them all.
        sim.reset();
        // `threads` keeps its default here, unlike the 16 of init(), so this tests the default
        // pool.
        Simulator::Options o;
        o.seed = kSeed;
        sim = std::make_unique<Simulator>(o);
        QVERIFY(sim->start());
        sim->setFault("get/running/state", Fault{0, FaultKind::Hang});
        // A delay of a minute rather than a hang: stop() has to cut short both kinds of waiting.
        sim->setFault("client/totalreward", Fault{60000, FaultKind::None});
        // Copied before the threads start, so that they use plain numbers and do not touch `sim`
        // while it is being stopped.
        const int nodePort = sim->nodePort();
        const int consolePort = sim->consolePort();

        std::vector<std::future<Reply>> inFlight;
        // The read timeout of 120 seconds has to be longer than the 60 seconds granted below: a
        // client that timed out would also give status -1 and pass for one released by stop().
        for (int i = 0; i < 48; ++i)
            inFlight.push_back(std::async(std::launch::async,
                                          [=] { return call(nodePort, "GET", kNode + "get/running/state", {}, 120); }));
        for (int i = 0; i < 16; ++i)
            inFlight.push_back(std::async(std::launch::async, [=] {
                return call(consolePort, "POST", kConsole + "client/totalreward", R"({"profit_acc":"0x1"})", 120);
            }));
        // 48 + 16 requests. Only when each has been counted are they all waiting inside the
        // service; stopping earlier would leave some unsent.
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount(), std::size_t(64), 20000);

        sim->stop();
        QVERIFY(!sim->isRunning());
        // Hanging and delayed requests alike end without an answer: the
        // service is gone. The bound only keeps a broken stop() from hanging
        // the test; a working one has closed every connection already.
        for (auto &f : inFlight) {
            QVERIFY(f.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
            const Reply r = f.get();
            QVERIFY2(r.status == -1, (std::to_string(r.status) + " " + r.body).c_str());
        }

        // Faults and state outlive a restart; the service answers again.
        QVERIFY(sim->start());
        // The hang set before the stop is still in force and has to be lifted first, or the next
        // call would wait for its timeout.
        sim->setFault("get/running/state", Fault{});
        QCOMPARE(node("get/running/state").parsed()["code"], 200);
        // The log outlives the restart as well: 64 requests from before and this one.
        QCOMPARE(sim->requestCount(), std::size_t(65));
    }

    void stopEndsAHangingQtRequest()
    {
        // As the client sees it: the reply finishes with an error, none arrives.
        sim->setFault("get/hardware/info", Fault{0, FaultKind::Hang});
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(
            QNetworkRequest(QUrl(QString::fromStdString(sim->nodeOrigin() + kNode + "get/hardware/info"))));
        // The reply cannot finish before the event loop runs again, so a spy made after get()
        // misses nothing.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The wait also runs the event loop, without which Qt would not send the request.
        QTRY_COMPARE(sim->requestCount(), std::size_t(1));
        QVERIFY(!reply->isFinished());
        sim->stop();
        // wait() looks for a new signal only, so isFinished() covers a reply that ended before the
        // wait began.
        QVERIFY(finished.wait(30000) || reply->isFinished());
        QVERIFY(reply->error() != QNetworkReply::NoError);
        // No status line arrived, so the attribute is unset and toInt() gives 0.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
        QVERIFY(reply->readAll().isEmpty());
        // Deleted while `nam` is still alive; if a check above returns early, `nam` deletes the
        // reply as its parent.
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
