#include "updatecontroller.h"

#include "appconfig.h"
#include "updatelog.h"
#include "updateui.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace ovrin::update {

UpdateController::UpdateController(QQmlEngine *engine, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_engine(engine), m_window(window)
{}

UpdateController::~UpdateController()
{
    // The dialogs bind to this object: they go first.
    delete m_view;
}

void UpdateController::follow(UpdateCheck *check)
{
    m_check = check;
    connect(check, &UpdateCheck::stateChanged, this, [this] {
        if (busy())
            ensureView();
        Q_EMIT statusChanged();
    });
    connect(check, &UpdateCheck::progressChanged, this, &UpdateController::statusChanged);
}

void UpdateController::ask(const QString &title, const QString &message, std::function<void(bool)> answer)
{
    // A question that cannot be shown counts as no: the program goes on as before.
    if (!ensureView()) {
        QTimer::singleShot(0, this, [answer = std::move(answer)] { answer(false); });
        return;
    }
    m_pending = std::move(answer);
    ++m_questionId;
    m_title = title;
    m_text = message;
    Q_EMIT questionChanged();
}

void UpdateController::answer(int id, bool yes)
{
    if (id != m_questionId || !m_pending)
        return;
    auto pending = std::move(m_pending);
    m_pending = nullptr;
    Q_EMIT questionChanged();
    pending(yes);
}

bool UpdateController::busy() const
{
    if (!m_check)
        return false;
    switch (m_check->state()) {
    case UpdateCheck::State::Downloading:
    case UpdateCheck::State::Verifying:
    case UpdateCheck::State::Installing:
        return true;
    default:
        return false;
    }
}

QString UpdateController::statusText() const
{
    if (!m_check)
        return {};
    const QString name = m_check->settings().productName + QLatin1Char(' ') + m_check->offeredVersion();
    switch (m_check->state()) {
    case UpdateCheck::State::Downloading: {
        const double p = m_check->progress();
        if (p >= 0)
            return QStringLiteral("Downloading %1\u2026 %2%").arg(name).arg(int(p * 100));
        return QStringLiteral("Downloading %1\u2026 %2 MB")
            .arg(name)
            .arg(double(m_check->bytesReceived()) / 1e6, 0, 'f', 1);
    }
    case UpdateCheck::State::Verifying:
        return QStringLiteral("Verifying %1\u2026").arg(name);
    case UpdateCheck::State::Installing:
        return QStringLiteral("Installing %1\u2026").arg(name);
    default:
        return {};
    }
}

double UpdateController::progress() const
{
    if (!m_check)
        return -1;
    return m_check->state() == UpdateCheck::State::Downloading ? m_check->progress() : -1;
}

bool UpdateController::ensureView()
{
    if (m_view)
        return true;
    if (!m_engine || !m_window)
        return false;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/App/Update/UpdateDialogs.qml")));
    QObject *object = component.beginCreate(m_engine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        qCWarning(lcUpdate).noquote() << "the update dialogs cannot be shown:" << component.errorString();
        return false;
    }
    component.setInitialProperties(item, {{QStringLiteral("controller"), QVariant::fromValue(this)}});
    item->setParentItem(m_window->contentItem());
    item->setParent(m_window);
    component.completeCreate();
    m_view = item;
    return true;
}

UpdateCheck *startUpdateCheck(QQmlEngine *engine, QQuickWindow *window)
{
    return startUpdateCheck(engine, window, UpdateSettings::fromConfig(appConfig()), {});
}

UpdateCheck *startUpdateCheck(QQmlEngine *engine, QQuickWindow *window, const UpdateSettings &settings,
                              UpdateCheck::Options options)
{
    if (const QString reason = disabledReason(settings); !reason.isEmpty()) {
        qCDebug(lcUpdate).noquote() << reason;
        return nullptr;
    }
    auto *controller = new UpdateController(engine, window, window);
    auto *check = new UpdateCheck(settings, controller, std::move(options), controller);
    controller->follow(check);
    // Started from the event loop, after the window's first frame is on its way.
    QTimer::singleShot(0, check, &UpdateCheck::start);
    return check;
}

} // namespace ovrin::update
