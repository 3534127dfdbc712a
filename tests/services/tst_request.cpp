// The request layer: URL building, reply decoding, the good-reply rule, and
// whole requests against a loopback service.

#include "request.h"
#include "services.h"
#include "simulator.h"
#include "sizelimits.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace ovrin;

// The tables for URLs, decoding, cutting and log text call plain functions and need no service.
// The other tests send real requests, most of them after writing an env file and starting the
// services on it. The order of the slots matters: faultsReachTheCaller uses the services as
// fetchAgainstSimulator left them. There is no cleanup slot, so each test takes back the faults
// and data it sets.
class TestRequest : public QObject
{
    Q_OBJECT

private:
    // Runs one FetchLocal/FetchConsole and waits for its outcome.
    Expected<QJsonValue> fetch(bool local, const QString &path, const RequestOptions &options)
    {
        // Outlives the context declared below it, so a reply after the timeout is dropped with the
        // context and never written here.
        std::optional<Expected<QJsonValue>> outcome;
        QObject context;
        auto done = [&](Expected<QJsonValue> r) { outcome = std::move(r); };
        if (local)
            m_services->request().FetchLocal(path, options, &context, done);
        else
            m_services->request().FetchConsole(path, options, &context, done);
        // A timeout is returned as a failure too. Tests that expect a failure also expect its log
        // line, so a timeout alone does not satisfy them.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            return Expected<QJsonValue>::failure(QStringLiteral("test: no outcome"));
        return *outcome;
    }

    // Declared before the services so that it is destroyed after them.
    test::TempHome m_home;
    test::TestServices m_services;
    sim::Simulator m_sim;

private Q_SLOTS:
    // Only the simulator is started here. The services read their env file as they start, so the
    // tests that need one write it first and then start them.
    void initTestCase() { QVERIFY(m_sim.start()); }

    void buildUrl_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        const QString node = QStringLiteral("http://127.0.0.1:9091");
        const QString api = QStringLiteral("/api/v1/power/");
        QTest::newRow("plain") << node << api << "get/running/state"
                               << "http://127.0.0.1:9091/api/v1/power/get/running/state";
        // The caller's path is lower-cased, so mixed-case operation names reach the service in one
        // form.
        QTest::newRow("lower-cased") << "http://127.0.0.1:8087"
                                     << "/public/api/"
                                     << "client/TotalReward"
                                     << "http://127.0.0.1:8087/public/api/client/totalreward";
        // Base and path join as "/api/v1/power//get/…", and the doubled slash becomes one.
        QTest::newRow("leading slash collapses") << node << api << "/get/running/state"
                                                 << "http://127.0.0.1:9091/api/v1/power/get/running/state";
        // A path that already begins with the base does not get it a second time, and its own "//"
        // is kept.
        QTest::newRow("already prefixed, nothing collapsed") << node << api << "/api/v1/power//x"
                                                             << "http://127.0.0.1:9091/api/v1/power//x";
        // The origin is put in front as it stands: its trailing slash and the base's leading one
        // both stay.
        QTest::newRow("trailing-slash origin keeps //") << "http://h:1/" << api << "a"
                                                        << "http://h:1//api/v1/power/a";
        // The join gives "///a", and collapsing one pair leaves "//a"; the result is not collapsed
        // again.
        QTest::newRow("three slashes") << node << api << "//a"
                                       << "http://127.0.0.1:9091/api/v1/power//a";
        QTest::newRow("origin already there")
            << node << api << "http://127.0.0.1:9091/api/v1/power/a"
            << "http://127.0.0.1:9091/api/v1/power/http:/127.0.0.1:9091/api/v1/power/a";
        QTest::newRow("empty profile") << ""
                                       << ""
                                       << "Get/Running/State"
                                       << "get/running/state";
        QTest::newRow("base path only") << "" << api << "a"
                                        << "/api/v1/power/a";
    }

    void buildUrl()
    {
        QFETCH(QString, target);
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        // The braces build a ServiceTarget from origin and base path; no running service is
        // involved.
        QCOMPARE(buildServiceUrl({target, base}, path), url);
    }

    void decode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Whether decoding succeeds, which is not the same as a good reply: an error page can
        // decode and still be refused later by isGoodReply.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("decoded"); // compact JSON of the value
        QTest::newRow("json 200") << 200 << R"({"code":200,"data":1})" << true << R"({"code":200,"data":1})";
        // A body that is valid JSON is decoded whatever the status, so the 500 here leaves no
        // trace in the value.
        QTest::newRow("json 500") << 500 << R"({"code":200})" << true << R"({"code":200})";
        QTest::newRow("scalar json") << 200 << "5" << true << "5";
        QTest::newRow("text json") << 404 << R"("gone")" << true << R"("gone")";
        // An empty body becomes an empty object on a 2xx status but an empty text on a 500, as a
        // later row shows.
        QTest::newRow("empty 2xx") << 204 << "" << true << "{}";
        // The same kind of body fails with 200 and becomes a JSON text with 404: a 2xx reply has
        // to be JSON, while an error status may carry plain text.
        QTest::newRow("html 2xx fails") << 200 << "<html>hi</html>" << false << "";
        QTest::newRow("html 404 is text") << 404 << "<html>nope</html>" << true << R"("<html>nope</html>")";
        QTest::newRow("empty 500 is empty text") << 500 << "" << true << R"("")";
        QTest::newRow("truncated json 2xx fails") << 200 << R"({"code":2)" << false << "";
        // The first value is complete, but anything after it makes the body invalid.
        QTest::newRow("two values 2xx fails") << 200 << "1,2" << false << "";
        QTest::newRow("deep nesting 2xx fails") << 200 << QString(5000, u'[') << false << "";
    }

    void decode()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, decoded);
        const auto result = decodeReplyText(status, text);
        QCOMPARE(result.ok(), ok);
        // Values are compared in their compact form. A failure must instead quote the start of the
        // body, checked with its first 20 characters.
        if (ok)
            QCOMPARE(jsonForLog(result.value()), decoded);
        else
            QVERIFY(result.error().contains(text.left(20)));
    }

    void goodReply_data()
    {
        QTest::addColumn<QString>("reply");
        // The two columns are the two modes of isGoodReply: code and data together, or the code
        // alone.
        QTest::addColumn<bool>("withData");
        QTest::addColumn<bool>("codeOnly");
        QTest::newRow("good") << R"({"code":200,"data":{"a":1}})" << true << true;
        // The code is compared loosely: 200 as a text, with blanks around it, or as the only
        // element of a list all count. A code of true does not.
        QTest::newRow("code as text") << R"({"code":"200","data":1})" << true << true;
        QTest::newRow("code text with blanks") << R"({"code":" 200 ","data":1})" << true << true;
        QTest::newRow("code in array") << R"({"code":[200],"data":1})" << true << true;
        QTest::newRow("code 201") << R"({"code":201,"data":1})" << false << false;
        QTest::newRow("code true") << R"({"code":true,"data":1})" << false << false;
        QTest::newRow("code missing") << R"({"data":1})" << false << false;
        QTest::newRow("code object") << R"({"code":{},"data":1})" << false << false;
        // From here to the empty text the code is good and the data is not: missing, null, false,
        // 0, -0 and "" count as no data, so only the code-only mode accepts them.
        QTest::newRow("data missing") << R"({"code":200})" << false << true;
        QTest::newRow("data null") << R"({"code":200,"data":null})" << false << true;
        QTest::newRow("data false") << R"({"code":200,"data":false})" << false << true;
        QTest::newRow("data 0") << R"({"code":200,"data":0})" << false << true;
        QTest::newRow("data -0") << R"({"code":200,"data":-0})" << false << true;
        QTest::newRow("data empty text") << R"({"code":200,"data":""})" << false << true;
        // Empty lists and objects do count as data, so an empty result is still a good reply.
        QTest::newRow("data empty array") << R"({"code":200,"data":[]})" << true << true;
        QTest::newRow("data empty object") << R"({"code":200,"data":{}})" << true << true;
        QTest::newRow("reply is text") << R"("<html>")" << false << false;
        // The envelope itself must be an object; a list holding a good one is refused.
        QTest::newRow("reply is array") << R"([{"code":200,"data":1}])" << false << false;
    }

    void goodReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, withData);
        QFETCH(bool, codeOnly);
        const auto value = parseJsonValue(reply);
        QVERIFY(value);
        QCOMPARE(isGoodReply(*value, true), withData);
        QCOMPARE(isGoodReply(*value, false), codeOnly);
    }

    void fetchAgainstSimulator()
    {
        // Must come before the start, which reads the file into the active profile.
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
        m_sim.clearRequests();

        const auto state = fetch(true, QStringLiteral("get/running/state"), {QStringLiteral("GET"), {}, {}});
        QVERIFY(state.ok());
        QVERIFY(isGoodReply(state.value()));

        const QJsonObject body{{QStringLiteral("profit_acc"), QStringLiteral("0xabc")}};
        // Asked for in mixed case. The simulator has to receive it in lower case, which the path
        // check below confirms.
        const auto reward = fetch(false, QStringLiteral("client/TotalReward"), {QStringLiteral("POST"), body, {}});
        QVERIFY(reward.ok());
        const auto sent = m_sim.requests("client/totalreward");
        QCOMPARE(sent.size(), 1u);
        QCOMPARE(sent.front().method, std::string("POST"));
        QCOMPARE(sent.front().path, std::string("/public/api/client/totalreward"));
        // "application/json" is 16 characters long; a charset after it is allowed.
        QCOMPARE(sent.front().contentType.substr(0, 16), std::string("application/json"));
        QCOMPARE(QByteArray::fromStdString(sent.front().body), QByteArray(R"({"profit_acc":"0xabc"})"));
    }

    void faultsReachTheCaller_data()
    {
        QTest::addColumn<int>("kind");
        // `fails` means the caller gets an error and no value. With `fails` false a reply arrives,
        // and `good` says whether isGoodReply accepts it.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("good");
        QTest::newRow("500 html: text, not good") << int(sim::FaultKind::Http500Html) << false << false;
        QTest::newRow("invalid json 200: fails") << int(sim::FaultKind::InvalidJson) << true << false;
        QTest::newRow("code 500: not good") << int(sim::FaultKind::Code500) << false << false;
        QTest::newRow("data 0: not good") << int(sim::FaultKind::DataZero) << false << false;
        // The empty body decodes to an empty object, which has no code and so is not good.
        QTest::newRow("empty body 200: empty object") << int(sim::FaultKind::EmptyBody) << false << false;
    }

    void faultsReachTheCaller()
    {
        QFETCH(int, kind);
        QFETCH(bool, fails);
        QFETCH(bool, good);
        // Runs on the services fetchAgainstSimulator started; their active profile still points at
        // the simulator.
        m_sim.setFault("get/running/tp", {0, sim::FaultKind(kind)});
        if (fails)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error: ")));
        const auto reply = fetch(true, QStringLiteral("get/running/tp"), {QStringLiteral("GET"), {}, {}});
        // Cleared before the checks, because a failing QCOMPARE leaves the function at once and
        // the fault would stay for the next row.
        m_sim.clearFaults();
        QCOMPARE(!reply.ok(), fails);
        if (reply.ok())
            QCOMPARE(isGoodReply(reply.value()), good);
    }

    void unusableProfileFailsEveryRequest()
    {
        // "{}" as the env file: no entry for either service.
        QVERIFY(m_home.writeEnv("{}"));
        // Starting again makes the services read the env file just written.
        QVERIFY(m_services.start());
        // The error has to name local_api, the entry the profile lacks.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error: .*local_api")));
        QVERIFY(!fetch(true, QStringLiteral("get/running/tp"), {}).ok());
        // The "test" preset: empty origins, so the relay refuses the bare path.
        QVERIFY(m_home.writeEnv(R"({"console_api":{"target":"","path":""},"local_api":{"target":"","path":""}})"));
        QVERIFY(m_services.start());
        // Two lines are expected because this is a POST: the relay's own warning and then the
        // request layer's error.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^relayPost error")));
        QVERIFY(!fetch(false, QStringLiteral("client/GlobalStatistics"), {QStringLiteral("POST"), {}, {}}).ok());
    }

    void serviceDownFailsWithLogLines()
    {
        // Both origins point at loopback port 1, where no service is expected to listen, so the
        // connection itself fails.
        QVERIFY(
            m_home.writeEnv(test::envJson(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1"))));
        QVERIFY(m_services.start());
        // A POST logs the relay's failure line first, then "Error:".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^relayPost error")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error: ")));
        QVERIFY(!fetch(false, QStringLiteral("client/Statistics"), {QStringLiteral("POST"), {}, {}}).ok());
    }

    void destroyedContextDropsTheReply()
    {
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
        m_sim.clearRequests();
        // Holds the reply back without changing it, which leaves time to delete the context while
        // the request is under way.
        m_sim.setFault("get/running/state", {300, sim::FaultKind::None});
        bool called = false;
        // On the heap, so that the test can destroy it in the middle of the request.
        auto *context = new QObject;
        m_services->request().FetchLocal(QStringLiteral("get/running/state"), {}, context,
                                         [&](Expected<QJsonValue>) { called = true; });
        // Without this wait the context could be deleted before the request had left, and the test
        // would not cover a reply in flight.
        QTRY_COMPARE(m_sim.requests("get/running/state").size(), size_t(1)); // on its way
        delete context;
        // A request sent after it, as slow, is answered after it.
        bool witnessed = false;
        // Waiting for this second answer takes the place of a fixed sleep: once it is here, the
        // first one has had its chance to call back.
        QObject witness;
        m_services->request().FetchLocal(QStringLiteral("get/running/state"), {}, &witness,
                                         [&](Expected<QJsonValue>) { witnessed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witnessed, 10000);
        m_sim.clearFaults();
        QVERIFY(!called);
    }


    void cutLongValues_data()
    {
        QTest::addColumn<QByteArray>("json"); // wrapped in [] to allow any value
        // Counted in UTF-16 units, as QString counts. In the surrogate row the text has six: a
        // limit of 4 leaves room for three beside the ellipsis, the third would be half a pair,
        // and so only "ab…" remains.
        QTest::addColumn<int>("limit"); // of a text
        QTest::addColumn<int>("listLimit");
        QTest::addColumn<QString>("cut"); // compact JSON of the result, wrapped alike
        // Original length of the longest text over the limit, or 0 when none was cut.
        QTest::addColumn<int>("longest"); // text
        QTest::addColumn<int>("longestList");
        QTest::newRow("short text") << QByteArray(R"(["abc"])") << 4 << 10 << R"(["abc"])" << 0 << 0;
        QTest::newRow("at the limit") << QByteArray(R"(["abcd"])") << 4 << 10 << R"(["abcd"])" << 0 << 0;
        // The ellipsis counts towards the limit: five characters become three and "…", four in
        // all.
        QTest::newRow("one over") << QByteArray(R"(["abcde"])") << 4 << 10 << QStringLiteral(R"(["abc…"])") << 5 << 0;
        // a, b, then a pair of surrogates: the pair goes whole or not at all.
        QTest::newRow("surrogate pair kept whole") << QByteArray("[\"ab\xF0\x9F\x98\x80"
                                                                 "cd\"]")
                                                   << 4 << 10 << QStringLiteral(R"(["ab…"])") << 6 << 0;
        // The nine-character key stays whole although the limit is 4. Of the two texts cut, with 6
        // and 7 characters, the longer one is reported.
        QTest::newRow("nested; keys, numbers and short texts untouched")
            << QByteArray(R"([{"a":["xxxxxx",1,{"bbbbbbbbb":"yyyyyyy"}],"k":true,"s":"ok"}])") << 4 << 10
            << QStringLiteral(R"([{"a":["xxx…",1,{"bbbbbbbbb":"yyy…"}],"k":true,"s":"ok"}])") << 7 << 0;
        QTest::newRow("list at the limit") << QByteArray(R"([[1,2,3]])") << 4 << 3 << R"([[1,2,3]])" << 0 << 0;
        // A list keeps its first elements and gets no mark of the cut; only longestList, here 4,
        // tells of it.
        QTest::newRow("list one over") << QByteArray(R"([[1,2,3,4]])") << 4 << 3 << R"([[1,2,3]])" << 0 << 4;
        // The inner lists of 5 and 4 are cut to 2, and so is "b" with its 4 elements. The list of
        // 7 goes with the dropped part of "b", so the longest reported is 5.
        QTest::newRow("longest of nested lists; lists in the part dropped do not count")
            << QByteArray(R"([{"a":[[1,2,3,4,5],[1,2,3,4]],"b":[1,2,3,[1,2,3,4,5,6,7]]}])") << 4 << 2
            << R"([{"a":[[1,2],[1,2]],"b":[1,2]}])" << 0 << 5;
        // The texts of the part dropped count among the texts cut.
        QTest::newRow("long list holding long texts")
            << QByteArray(R"([["xxxxxx","ab",{"t":"yyyyyyyyy"},"zzzzzzzzzzzz"]])") << 4 << 3
            << QStringLiteral(R"([["xxx…","ab",{"t":"yyy…"}]])") << 12 << 4;
    }

    void cutLongValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, limit);
        QFETCH(int, listLimit);
        QFETCH(QString, cut);
        // Unlike lists, dropped texts count: in the last row the text of 12 falls away with the
        // fourth element, yet 12 is reported and not the 9 of the longest text kept.
        QFETCH(int, longest);
        QFETCH(int, longestList);
        // The wrapping list has a single element, so no listLimit in the table touches it.
        const QJsonValue value = QJsonDocument::fromJson(json).array();
        QVERIFY(value.isArray());
        // Qualified because the test slot has the same name and would hide the free function here.
        const CutValue result = ovrin::cutLongValues(value, limit, listLimit);
        QCOMPARE(jsonForLog(result.value), cut);
        QCOMPARE(result.longest.text, qsizetype(longest));
        QCOMPARE(result.longest.list, qsizetype(longestList));
    }

    // After its label a text reads as itself, as the other values read as
    // JSON; a control character in it cannot start a line of its own.
    void logValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::addRow("text") << QJsonValue(u"0xab12"_qs) << u"0xab12"_qs;
        QTest::addRow("text with quotes") << QJsonValue(u"a \"b\""_qs) << u"a \"b\""_qs;
        QTest::addRow("empty text") << QJsonValue(QString()) << QString();
        QTest::addRow("new line") << QJsonValue(u"0xab\nError: forged"_qs) << u"0xab\\u000aError: forged"_qs;
        QTest::addRow("carriage return, tab, escape")
            << QJsonValue(u"a\rb\tc\x1b[31m"_qs) << u"a\\u000db\\u0009c\\u001b[31m"_qs;
        // Not an ASCII control character, but U+2028 also separates lines, so it is escaped as
        // well.
        QTest::addRow("line separator") << QJsonValue(u"a\u2028b"_qs) << u"a\\u2028b"_qs;
        QTest::addRow("number") << QJsonValue(12.5) << u"12.5"_qs;
        QTest::addRow("true") << QJsonValue(true) << u"true"_qs;
        // Inside an object a text keeps its JSON quotes; only a text that is the whole value goes
        // without them.
        QTest::addRow("object") << QJsonValue(QJsonObject{{"a", "b"}}) << u"{\"a\":\"b\"}"_qs;
    }
    void logValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QCOMPARE(valueForLog(value), shown);
    }
    void logValueBounded()
    {
        const QString line = valueForLog(QJsonValue(QString(200000, u'x')));
        // The marker comes after kLogChars characters of the value, so the full line is longer
        // than kLogChars by the marker's length.
        QCOMPARE(line, QString(kLogChars, u'x') + QStringLiteral("… [cut: longer than %1 characters]").arg(kLogChars));
    }

    void logLinesBounded()
    {
        const QString marker = QStringLiteral("… [cut: longer than %1 characters]").arg(kLogChars);
        // Small values read as compact JSON, scalars too.
        const QJsonObject small{{"code", 200}, {"data", QJsonArray{1.5, "a\"b", QJsonValue::Null, true}}};
        QCOMPARE(jsonForLog(small), QString::fromUtf8(QJsonDocument(small).toJson(QJsonDocument::Compact)));
        // jsonForLog keeps the quotes around a bare text, where valueForLog leaves them off.
        QCOMPARE(jsonForLog(QJsonValue(QStringLiteral("x"))), u"\"x\""_qs);
        // Undefined has no JSON form, so it is printed as this word. The expectation
        // "ok:undefined" in tst_replies.cpp rests on it.
        QCOMPARE(jsonForLog(QJsonValue(QJsonValue::Undefined)), u"undefined"_qs);
        // The list is given as a count and a function from index to element: indexes 0 to 2 give
        // 1, 2 and 3.
        QCOMPARE(jsonListForLog(3, [](qsizetype i) { return QJsonValue(double(i + 1)); }), u"[1,2,3]"_qs);
        // A huge value stops at the limit with the marker.
        const QJsonObject huge{{"a", QString(200000, u'x')}};
        const QString line = jsonForLog(huge);
        QVERIFY(line.startsWith(u"{\"a\":\"xxxx"_qs));
        QVERIFY(line.endsWith(marker));
        // The limit covers the whole text, with the opening `{"a":"` included, not just the long
        // member.
        QCOMPARE(line.size(), kLogChars + marker.size());
        const QString list = jsonListForLog(100000, [](qsizetype i) {
            return QJsonValue(QJsonArray{double(i), "0x0123456789"});
        });
        QVERIFY(list.startsWith(u"[[0,\"0x0123456789\"],[1,"_qs));
        QVERIFY(list.endsWith(marker));
        QCOMPARE(list.size(), kLogChars + marker.size());
    }

    void longTextsCutOnArrival()
    {
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
        const int limit = limits().maxReplyTextChars;
        // Pins the number, because the expected log line below spells it out.
        QCOMPARE(limit, 65536);
        // One text over the limit, one exactly at it and a number, so that the cut can be seen to
        // touch only the first.
        m_sim.setData("get/running/state", nlohmann::json{{"nm_location", std::string(100000, 'x')},
                                                          {"nm_ip_addr", std::string(limit, 'y')},
                                                          {"completed_task_count", 7}});
        // The line has to give the original length, the limit and the full URL; the port differs
        // from run to run. The test fails if the line does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^a reply text of 100000 characters is cut to 65536 from "
                                               "http://127\\.0\\.0\\.1:\\d+/api/v1/power/get/running/state$")));
        const auto reply = fetch(true, QStringLiteral("get/running/state"), {QStringLiteral("GET"), {}, {}});
        // Reset ahead of the checks, so that a failing one does not leave the long texts in the
        // simulator.
        m_sim.reset();
        QVERIFY(reply.ok());
        QVERIFY(isGoodReply(reply.value()));
        const QJsonValue data = replyData(reply.value());
        // One character fewer than the limit plus the ellipsis: 65535 + 1 = 65536.
        QCOMPARE(jsonMember(data, "nm_location").toString(), QString(limit - 1, u'x') + QChar(0x2026));
        QCOMPARE(jsonMember(data, "nm_ip_addr").toString(), QString(limit, u'y'));
        QCOMPARE(jsonMember(data, "completed_task_count").toInt(), 7);
    }

    void longListsCutOnArrival()
    {
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
        const int limit = limits().maxReplyListElements;
        QCOMPARE(limit, 100000);
        nlohmann::json longList = nlohmann::json::array();
        nlohmann::json wholeList = nlohmann::json::array();
        // Runs one step past the limit: longList gets 100001 elements and wholeList stops at
        // 100000. Each element of longList is a small list itself, so the cut is also seen to
        // leave nested lists alone.
        for (int i = 0; i <= limit; ++i) {
            longList.push_back(nlohmann::json::array({i}));
            if (i < limit)
                wholeList.push_back(i);
        }
        // A long list inside a record, beside one that just fits.
        m_sim.setData("get/running/state", nlohmann::json{{"rows", longList}, {"days", wholeList}});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^a reply list of 100001 elements is cut to 100000 from "
                                               "http://127\\.0\\.0\\.1:\\d+/api/v1/power/get/running/state$")));
        const auto reply = fetch(true, QStringLiteral("get/running/state"), {QStringLiteral("GET"), {}, {}});
        m_sim.reset();
        QVERIFY(reply.ok());
        QVERIFY(isGoodReply(reply.value()));
        const QJsonValue data = replyData(reply.value());
        const QJsonArray rows = jsonMember(data, "rows").toArray();
        // The head of the list is kept: elements [0] to [99999] remain and the last one, [100000],
        // is dropped.
        QCOMPARE(rows.size(), limit);
        QCOMPARE(rows.first(), QJsonValue(QJsonArray{0}));
        QCOMPARE(rows.last(), QJsonValue(QJsonArray{limit - 1}));
        const QJsonArray days = jsonMember(data, "days").toArray();
        // Exactly at the limit, so nothing is removed and the last element is still 99999.
        QCOMPARE(days.size(), limit);
        QCOMPARE(days.last().toInt(), limit - 1);
    }

    void cleanupTestCase() { m_sim.stop(); }
};

// Gives the tests a QCoreApplication, whose event loop the requests and waits depend on, without
// needing a display.
QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
