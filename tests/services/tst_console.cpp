// The network-wide window and the merge of daily rows.

#include "consoleservice.h"
#include "request.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace ovrin;

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON. Valid JSON that is
// no array gives an empty array.
QJsonArray rows(const char *json) { return parseJsonValue(QString::fromUtf8(json))->toArray(); }

// Changing TZ is not enough by itself; tzset() makes the C library read it again. The zone holds
// for the whole process and stays set, so each window() row sets its own.
void setZone(const QByteArray &tz)
{
    qputenv("TZ", tz);
    tzset();
}

} // namespace

// Both services are tested as functions from JSON rows to a result, with a table for each. Only
// the window depends on state outside its arguments, the process's time zone. Results are compared
// as JSON text, which shows a change of type as well as of value.
class TestConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void window_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("owner");
        // Start is JSON text, so a string keeps its quotes and a number has none; end is the plain
        // UTC text.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // Start is the last row's time unchanged, and end is the close of the first row's local
        // day: 23:59:59.999 at UTC+8 is 15:59:59.999Z.
        QTest::newRow("UTC+8 date-only") << QByteArray("Asia/Shanghai")
                                         << R"([{"time":"2024-05-09"},{"time":"2024-05-01"}])"
                                         << R"("2024-05-01")"
                                         << "2024-05-09T15:59:59.999Z";
        // In May this zone is four hours behind UTC, so the day ends at 03:59:59.999Z on the 10th.
        // Reading the bare date as UTC midnight would land on the evening of the 8th and end the
        // window a day early.
        QTest::newRow("UTC-5 date-only keeps the calendar day")
            << QByteArray("America/New_York") << R"([{"time":"2024-05-09"}])"
            << R"("2024-05-09")"
            << "2024-05-10T03:59:59.999Z";
        // 20:00Z on the 9th is 04:00 on the 10th in Shanghai, so the window ends with the 10th.
        // The 7 passes through as a number.
        QTest::newRow("UTC date-time with Z to local day")
            << QByteArray("Asia/Shanghai") << R"([{"time":"2024-05-09T20:00:00Z"},{"time":7}])"
            << "7"
            << "2024-05-10T15:59:59.999Z";
        QTest::newRow("local date-time with a space") << QByteArray("UTC") << R"([{"time":"2024-05-09 23:30:00"}])"
                                                      << R"("2024-05-09 23:30:00")"
                                                      << "2024-05-09T23:59:59.999Z";
        // This number is 2024-05-09T00:00:00Z in milliseconds.
        QTest::newRow("milliseconds number") << QByteArray("UTC") << R"([{"time":1715212800000}])"
                                             << "1715212800000"
                                             << "2024-05-09T23:59:59.999Z";
    }

    void window()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, owner);
        QFETCH(QString, start);
        QFETCH(QString, end);
        // Must come before the call, which works out the local day.
        setZone(tz);
        const auto result = globalTasksWindow(rows(owner.toUtf8().constData()));
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(jsonForLog(result.value().startTime), start);
        QCOMPARE(result.value().endTime, end);
    }

    void windowFailures_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("no rows") << "[]";
        QTest::newRow("no time") << R"([{"day":"2024-05-09"}])";
        QTest::newRow("not a date") << R"([{"time":"yesterday"}])";
        // Has the shape of a date, but February 2024 ends on the 29th.
        QTest::newRow("impossible date") << R"([{"time":"2024-02-31"}])";
        QTest::newRow("object time") << R"([{"time":{}}])";
    }

    void windowFailures()
    {
        QFETCH(QString, owner);
        QVERIFY(!globalTasksWindow(rows(owner.toUtf8().constData())).ok());
    }

    void merge_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("merged");
        // The owner's rows decide the output; a network row without a partner is dropped.
        QTest::newRow("no rows") << "[]"
                                 << R"([{"time":"a","total_tasks":1}])"
                                 << "[]";
        // The network's totals come in under global_ names, so the owner's own total_tasks of 3
        // survives beside the 90. Expected members are in alphabetical order because QJsonObject
        // sorts its keys.
        QTest::newRow("one match")
            << R"([{"time":"2024-05-09","total_tasks":3}])"
            << R"([{"time":"2024-05-09","total_tasks":90,"total_workload":900}])"
            << R"([{"global_tasks":90,"global_workload":900,"time":"2024-05-09","total_tasks":3}])";
        // An unmatched row gets no global_ members at all, neither null nor 0.
        QTest::newRow("unmatched keeps cells empty")
            << R"([{"time":"2024-05-09"},{"time":"2024-05-08"}])"
            << R"([{"time":"2024-05-08","total_tasks":1,"total_workload":2}])"
            << R"([{"time":"2024-05-09"},{"global_tasks":1,"global_workload":2,"time":"2024-05-08"}])";
        QTest::newRow("last duplicate wins")
            << R"([{"time":"d"}])"
            << R"([{"time":"d","total_tasks":1,"total_workload":1},{"time":"d","total_tasks":2,"total_workload":2}])"
            << R"([{"global_tasks":2,"global_workload":2,"time":"d"}])";
        // The text "20240509" and the number 20240509 differ, as do dates written with dashes and
        // slashes.
        QTest::newRow("type matters, no date parsing")
            << R"([{"time":"20240509"},{"time":"2024-05-09"}])"
            << R"([{"time":20240509,"total_tasks":1},{"time":"2024/05/09","total_tasks":2}])"
            << R"([{"time":"20240509"},{"time":"2024-05-09"}])";
        // The workload of 0 must be copied as a value, not taken for a missing one.
        QTest::newRow("numbers match numbers") << R"([{"time":5}])"
                                               << R"([{"time":5.0,"total_tasks":1,"total_workload":0}])"
                                               << R"([{"global_tasks":1,"global_workload":0,"time":5}])";
        // The two zeros are equal as numbers but differ in sign bit and may differ as text, so
        // matching on either form could miss this.
        QTest::newRow("zero matches minus zero") << R"([{"time":0}])"
                                                 << R"([{"time":-0.0,"total_tasks":1,"total_workload":2}])"
                                                 << R"([{"global_tasks":1,"global_workload":2,"time":0}])";
        // QJsonObject gives Undefined for an absent member, which is distinct from Null, so the
        // row without a time stays as it is.
        QTest::newRow("null matches null, not a missing time")
            << R"([{"time":null},{"x":1}])"
            << R"([{"time":null,"total_tasks":1,"total_workload":2}])"
            << R"([{"global_tasks":1,"global_workload":2,"time":null},{"x":1}])";
        QTest::newRow("objects and arrays never match")
            << R"([{"time":{}},{"time":[1]}])"
            << R"([{"time":{},"total_tasks":1},{"time":[1],"total_tasks":2}])"
            << R"([{"time":{}},{"time":[1]}])";
        // The times match, but there is nothing to copy, so no empty global_ members appear.
        QTest::newRow("missing field on the network row") << R"([{"time":"d"}])"
                                                          << R"([{"time":"d"}])"
                                                          << R"([{"time":"d"}])";
    }

    void merge()
    {
        QFETCH(QString, owner);
        QFETCH(QString, network);
        QFETCH(QString, merged);
        // The owner's rows go first; swapping the arguments would make the network's rows the
        // base.
        const QJsonArray result = mergeDailyRows(rows(owner.toUtf8().constData()), rows(network.toUtf8().constData()));
        QCOMPARE(jsonForLog(result), merged);
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
