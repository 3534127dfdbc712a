// The command bridge and the version service.

#include "asyncresult.h"
#include "shellservices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace ovrin;
using namespace ovrin::shell;

// Checks the shell's command bridge and version service by their answers and by when those arrive.
// Calls go through awaitService, which supplies a context object, runs the event loop and also
// turns an answer given inside the call or off the main thread into a failure. droppedWithContext
// makes its first two calls directly, because it has to destroy their context before the event
// loop runs. The tests share one ShellServices object but need no particular order.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void version();
    void droppedWithContext();

private:
    ShellServices m_shell;
};

void TestCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // the answer, or the failure

    // Shared start of the argument failures, naming both the argument and the command. The
    // unknown-command rows do not carry it.
    const QString badName = QStringLiteral("invalid args `name` for command `greet`: ");
    QTest::addRow("greet") << "greet" << QJsonObject{{"name", "Ada"}} << true
                           << "Hello, Ada! This greeting comes from the application shell.";
    // An empty string is still a string, so it is greeted like any other name.
    QTest::addRow("greet, empty name") << "greet" << QJsonObject{{"name", ""}} << true
                                       << "Hello, ! This greeting comes from the application shell.";
    // Arguments the command does not know are ignored, not refused.
    QTest::addRow("greet, extra argument") << "greet" << QJsonObject{{"name", "Ada"}, {"x", 1}} << true
                                           << "Hello, Ada! This greeting comes from the application shell.";
    QTest::addRow("greet without name") << "greet" << QJsonObject{} << false
                                        << badName + "command greet missing required key name";
    QTest::addRow("name in capitals is another key")
        << "greet" << QJsonObject{{"Name", "Ada"}} << false << badName + "command greet missing required key name";
    // The rows from here on give a present name of the wrong type. Whole numbers are reported as
    // integers and 1.5 as floating point, although JSON has just one number type.
    QTest::addRow("integer name") << "greet" << QJsonObject{{"name", 5}} << false
                                  << badName + "invalid type: integer `5`, expected a string";
    QTest::addRow("negative integer name")
        << "greet" << QJsonObject{{"name", -7}} << false << badName + "invalid type: integer `-7`, expected a string";
    QTest::addRow("fractional name") << "greet" << QJsonObject{{"name", 1.5}} << false
                                     << badName + "invalid type: floating point `1.5`, expected a string";
    QTest::addRow("boolean name") << "greet" << QJsonObject{{"name", true}} << false
                                  << badName + "invalid type: boolean `true`, expected a string";
    QTest::addRow("null name") << "greet" << QJsonObject{{"name", QJsonValue::Null}} << false
                               << badName + "invalid type: null, expected a string";
    // Containers are named by kind alone; the "Ada" inside does not appear in the message.
    QTest::addRow("array name") << "greet" << QJsonObject{{"name", QJsonArray{"Ada"}}} << false
                                << badName + "invalid type: sequence, expected a string";
    QTest::addRow("object name") << "greet" << QJsonObject{{"name", QJsonObject{}}} << false
                                 << badName + "invalid type: map, expected a string";
    // The name argument is valid here, so the failure can come only from the command lookup.
    QTest::addRow("unknown command") << "hello" << QJsonObject{{"name", "Ada"}} << false << "command hello not found";
    QTest::addRow("command names are exact")
        << "Greet" << QJsonObject{{"name", "Ada"}} << false << "command Greet not found";
}

void TestCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(bool, ok);
    QFETCH(QString, text);

    // Capturing by reference works because awaitService makes the call and waits before it
    // returns, while the row's values are still alive.
    const auto r = awaitService<QString>(
        [&](QObject *ctx, Callback<QString> done) { m_shell.invokeCommand(command, args, ctx, done); });
    // Has to match before the next line, which picks value() or error() by the expected outcome.
    QCOMPARE(r.ok(), ok);
    QCOMPARE(ok ? r.value() : r.error(), text);
}

void TestCommands::version()
{
    const auto r = awaitService<QString>(
        [this](QObject *ctx, Callback<QString> done) { m_shell.appVersion(ctx, done); });
    QVERIFY2(r.ok(), qPrintable(r.error()));
    // A literal on purpose of the check: changing the program's version means changing this line
    // too.
    QCOMPARE(r.value(), u"0.0.1"_qs);
}

void TestCommands::droppedWithContext()
{
    // A screen that closes before its answer arrives never hears of it.
    bool called = false;
    // Created on the heap so that it can be destroyed in mid-test, after both calls and before
    // either answer.
    auto *context = new QObject;
    m_shell.invokeCommand(u"greet"_qs, {{"name", "Ada"}}, context, [&](Expected<QString>) { called = true; });
    m_shell.appVersion(context, [&](Expected<QString>) { called = true; });
    // The event loop has not run since the calls, so both answers are still outstanding at this
    // point.
    delete context;

    // Waiting for a later request gives the two dropped answers their chance to arrive. Without
    // it, called would be false merely because no events had been processed.
    const auto later = awaitService<QString>(
        [this](QObject *ctx, Callback<QString> done) { m_shell.appVersion(ctx, done); });
    QVERIFY(later.ok());
    QVERIFY(!called);
}

// Provides the QCoreApplication that awaitService asks for its main thread.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
