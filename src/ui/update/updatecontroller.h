#pragma once

#include "updatecheck.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickWindow;

namespace ovrin::update {

// The update check's side of UpdateDialogs.qml: it puts the check's questions
// and progress on the window, and hands the user's answers back. The dialogs
// are created over the window the first time there is something to show, so
// a start without an update costs the window nothing.
class UpdateController : public QObject, public UpdateAsker
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by startUpdateCheck()")
    Q_PROPERTY(bool questionOpen READ questionOpen NOTIFY questionChanged)
    Q_PROPERTY(int questionId READ questionId NOTIFY questionChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY questionChanged)
    Q_PROPERTY(QString questionText READ questionText NOTIFY questionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY statusChanged)

public:
    UpdateController(QQmlEngine *engine, QQuickWindow *window, QObject *parent = nullptr);
    ~UpdateController() override;

    // Follows `check`'s state and progress.
    void follow(UpdateCheck *check);

    void ask(const QString &title, const QString &message, std::function<void(bool yes)> answer) override;

    // The user's answer to question `id`; later answers to the same question,
    // and answers to a question no longer open, are ignored.
    Q_INVOKABLE void answer(int id, bool yes);

    [[nodiscard]] bool questionOpen() const { return bool(m_pending); }
    [[nodiscard]] int questionId() const { return m_questionId; }
    [[nodiscard]] QString questionTitle() const { return m_title; }
    [[nodiscard]] QString questionText() const { return m_text; }
    [[nodiscard]] bool busy() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] double progress() const;

    // The dialogs' root item, once created.
    [[nodiscard]] QQuickItem *view() const { return m_view; }

Q_SIGNALS:
    void questionChanged();
    void statusChanged();

private:
    bool ensureView();

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<UpdateCheck> m_check;
    QPointer<QQuickItem> m_view;
    std::function<void(bool)> m_pending;
    int m_questionId = 0;
    QString m_title;
    QString m_text;
};

} // namespace ovrin::update
