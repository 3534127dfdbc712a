// The update questions and progress line on a real window: the texts shown,
// answers given with the mouse and the keyboard, and a whole check started
// through the window's entry point against a loopback feed.

#include "installer.h"
#include "updatecontroller.h"
#include "updatetestkit.h"
#include "updateui.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


using namespace ovrin;
using namespace ovrin::update;
using namespace ovrin::update::test;

namespace {

// Looks through both the object tree and the item tree, as popups keep their
// items under the window's overlay.
QQuickItem *findItem(QObject *root, const QString &name)
{
    // Lets callers pass an object that does not exist yet; the result is then null, as for a name
    // that is not found.
    if (!root)
        return nullptr;
    if (auto *item = qobject_cast<QQuickItem *>(root); item && item->objectName() == name)
        return item;
    // Goes depth first through the object children, then through the visual children below. An
    // item's visual parent can differ from its owner, so either tree alone may miss it. The first
    // match wins.
    for (QObject *child : root->children()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
    }
    return nullptr;
}

// Accepts null, so it can be polled before the item exists. The size must be positive because
// click() aims at the middle of the item.
bool clickable(QQuickItem *item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }

void click(QQuickWindow *window, QQuickItem *item)
{
    // Converts the middle of the item to window coordinates. The click is sent to the window, so
    // it reaches whatever lies on top there, as a real one would. The item must not be null.
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, center.toPoint());
}

} // namespace

// Each test gets its own engine and window from init(). Tests either put questions to an
// UpdateController directly or start a complete check, and find the dialog's parts by their object
// names.
class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void questionAnsweredWithButtons_data();
    void questionAnsweredWithButtons();
    void escapeMeansNo();
    void wholeCheckFromTheWindow();
    void disabledNoDialogs_data();
    void disabledNoDialogs();

private:
    QObject *questionDialog(UpdateController &controller) const;

    std::unique_ptr<QQmlEngine> m_engine;
    // Owned by this class through a plain pointer and deleted in cleanup().
    QQuickWindow *m_window = nullptr;
};

void TestUpdateDialogs::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "ApplicationWindow { width: 800; height: 600; visible: true; Label { text: \"page\" } }",
                      QUrl());
    // create() returns null when the QML has errors, and the cast passes that on, so the next line
    // can print the reason. The caller owns the created window.
    m_window = qobject_cast<QQuickWindow *>(component.create());
    QVERIFY2(m_window, qPrintable(component.errorString()));
    // Mouse and key events need a window that is on the screen, so the tests wait for it here.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestUpdateDialogs::cleanup()
{
    // The window goes before the engine that its QML objects depend on. Deleting null is harmless
    // if init() failed early.
    delete m_window;
    m_window = nullptr;
    m_engine.reset();
}

// Gives null while the controller has no view, which is the case until there is something to show.
QObject *TestUpdateDialogs::questionDialog(UpdateController &controller) const
{
    return controller.view() ? controller.view()->property("question").value<QObject *>() : nullptr;
}

void TestUpdateDialogs::questionAnsweredWithButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addRow("yes") << "updateYes" << true;
    QTest::addRow("no") << "updateNo" << false;
}

// Answers one question with a real click and checks that it yields exactly one answer, then asks
// again through the same controller.
void TestUpdateDialogs::questionAnsweredWithButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);
    UpdateController controller(m_engine.get(), m_window);
    QVERIFY(!controller.view()); // nothing over the window until there is something to show

    QList<bool> answers;
    const QString title = QStringLiteral("A new version of ovrin-node-client is available! ");
    // The notes contain markup on purpose: the text must come back with its tags, not rendered in
    // bold.
    const QString message = QStringLiteral("ovrin-node-client 0.0.2 is now available -- you have 0.0.1.\n\n"
                                           "Would you like to install it now?\n\nRelease Notes:\n<b>bold</b> notes");
    controller.ask(title, message, [&](bool answer) { answers.append(answer); });

    QObject *dialog = questionDialog(controller);
    QVERIFY(dialog);
    // A popup counts as opened once its opening transition is over, so the click further down does
    // not hit a dialog that is still moving.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), title);
    QQuickItem *text = findItem(m_window->contentItem(), "updateQuestionText");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), message);
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText)); // notes are shown as written

    QQuickItem *target = findItem(m_window->contentItem(), button);
    QTRY_VERIFY(clickable(target));
    click(m_window, target);
    QTRY_COMPARE(answers, QList<bool>{yes});
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Gives a late second answer from the closing dialog the chance to arrive, so that the
    // comparison below would notice it.
    QCoreApplication::processEvents();
    QCOMPARE(answers, QList<bool>{yes}); // closing the dialog answers nothing more

    // The next question opens the dialog again.
    controller.ask(QStringLiteral("Ready to Restart"), QStringLiteral("restart?"), [&](bool a) { answers.append(a); });
    // Checked on the same dialog pointer as before, so the object must have survived being closed.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Ready to Restart"));
}

// Closing the question with the keyboard must still call back, with no as the answer; without a
// reply the check would stay in its asking state.
void TestUpdateDialogs::escapeMeansNo()
{
    UpdateController controller(m_engine.get(), m_window);
    QList<bool> answers;
    controller.ask(QStringLiteral("t"), QStringLiteral("m"), [&](bool answer) { answers.append(answer); });
    QObject *dialog = questionDialog(controller);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE(answers, QList<bool>{false});
}

// Runs the path a user sees: the offer, a click on yes, the progress line, the restart question
// and another yes, with a real download and installation behind it.
void TestUpdateDialogs::wholeCheckFromTheWindow()
{
    FeedServer server;
    TestKey key;
    QTemporaryDir installDir, downloadDir;
    const QString app = installDir.filePath("ovrin-node-client");
    {
        // The braces close the file, and so flush it, before the check looks at the program.
        QFile f(app);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fakeExecutable("0.0.1"));
    }
    const QByteArray package = fakeExecutable(QByteArray(8 * 1024 * 1024, 'w'));
    server.setRoute("/pkg", FeedServer::Route::bytes(package));
    // Uses the layout with url and signature at the top level, without a platforms entry.
    const QJsonObject feed{{"version", "0.0.2"},
                           {"notes", "Better gauges."},
                           {"url", server.origin() + "/pkg"},
                           {"signature", QString::fromLatin1(key.sign(package).toBase64())}};
    server.setRoute("/linux/x86_64/0.0.1", FeedServer::Route::bytes(QJsonDocument(feed).toJson()));

    UpdateSettings settings;
    settings.active = true;
    settings.productName = QStringLiteral("ovrin-node-client");
    settings.version = QStringLiteral("0.0.1");
    settings.feedTemplate = server.origin() + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    settings.publicKey = key.publicKeySetting();
    settings.target = QStringLiteral("linux");
    settings.arch = QStringLiteral("x86_64");
    UpdateCheck::Options options;
    options.downloadFolder = downloadDir.path();
    options.installer = std::make_shared<ExecutableInstaller>(app);
    QStringList restarts;
    // Records the path instead of launching anything. It refers to a local variable, so the check
    // must not ask for a restart after this function has returned.
    options.restart = [&](const QString &program) {
        restarts.append(program);
        return true;
    };

    // Returns the running check, or null when updates are disabled. The signals are connected
    // right afterwards, before the test spins the event loop.
    UpdateCheck *check = startUpdateCheck(m_engine.get(), m_window, settings, options);
    QVERIFY(check);
    QSignalSpy finished(check, &UpdateCheck::finished);
    bool progressShown = false;
    // The progress line is visible for a while only, so it is sampled at each state change and
    // remembered once seen. The controller is reached as the parent of the check.
    connect(check, &UpdateCheck::stateChanged, this, [&] {
        auto *controller = qobject_cast<UpdateController *>(check->parent());
        if (controller && controller->busy() && controller->view()) {
            auto *line = controller->view()->property("progressLine").value<QQuickItem *>();
            progressShown = progressShown || (line && line->isVisible());
        }
    });

    // Searches again on each poll, because the button need not exist before the first question is
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(clickable(findItem(m_window->contentItem(), "updateYes")), 10000);
    QCOMPARE(findItem(m_window->contentItem(), "updateQuestionText")->property("text").toString(),
             QStringLiteral("ovrin-node-client 0.0.2 is now available -- you have 0.0.1.\n\n"
                            "Would you like to install it now?\n\nRelease Notes:\nBetter gauges."));
    click(m_window, findItem(m_window->contentItem(), "updateYes"));

    // Waiting for the state first matters: both questions use the same button name, so looking for
    // updateYes straight away could find the dialog of the first question.
    QTRY_COMPARE_WITH_TIMEOUT(check->state(), UpdateCheck::State::AskingRestart, 20000);
    QVERIFY(progressShown);
    QTRY_VERIFY(clickable(findItem(m_window->contentItem(), "updateYes")));
    QCOMPARE(findItem(m_window->contentItem(), "updateQuestionText")->property("text").toString(),
             QStringLiteral("The installation was successful, do you want to restart the application now?"));
    click(m_window, findItem(m_window->contentItem(), "updateYes"));

    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(check->outcome(), UpdateCheck::Outcome::Restarting);
    // Exactly one restart, of the replaced program, with links in its path resolved.
    QCOMPARE(restarts, QStringList{QFileInfo(app).canonicalFilePath()});
    QFile installed(app);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), package);
}

void TestUpdateDialogs::disabledNoDialogs_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("feedTemplate");
    QTest::addRow("no feed address") << true << QString();
    QTest::addRow("package-managed") << false
                                     << QStringLiteral("http://127.0.0.1:9/{{target}}/{{arch}}/{{current_version}}");
}

// With updates disabled, the entry point must return null and leave no controller under the
// window, so there is nothing that could show a dialog later.
void TestUpdateDialogs::disabledNoDialogs()
{
    QFETCH(bool, active);
    QFETCH(QString, feedTemplate);
    UpdateSettings settings;
    settings.active = active;
    settings.productName = QStringLiteral("ovrin-node-client");
    settings.version = QStringLiteral("0.0.1");
    settings.feedTemplate = feedTemplate;
    QVERIFY(!startUpdateCheck(m_engine.get(), m_window, settings, {}));
    QVERIFY(!m_window->findChild<UpdateController *>());
}

// Windows and simulated input need a GUI application, so the variant without one does not suit
// these tests.
QTEST_MAIN(TestUpdateDialogs)
#include "tst_updatedialogs.moc"
