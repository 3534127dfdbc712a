// Qt Quick Test runner for the System Settings view on a temporary home whose
// environment file gives the two services different origins. QML reads the
// file back through `envFile`.
#include "quickpictures.h"
#include "services.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>


class EnvFile : public QObject
{
    Q_OBJECT

public:
    explicit EnvFile(const ovrin::test::TempHome &home) : m_home(home) {}

    // The `target` of one entry of the file as it is on disk; "" without one.
    Q_INVOKABLE QString target(const QString &entry) const
    {
        QFile file(m_home.filePath(QStringLiteral("ovrin/env.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(entry).toObject().value(u"target").toString();
    }

private:
    const ovrin::test::TempHome &m_home;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_home = std::make_unique<ovrin::test::TempHome>();
        if (!m_home->writeEnv(
                ovrin::test::envJson(QStringLiteral("http://127.0.0.1:7001"), QStringLiteral("http://127.0.0.1:7002")))
            || !m_services.start())
            qFatal("cannot set up the environment file");
        m_env = std::make_unique<EnvFile>(*m_home);
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        ovrin::test::installProgramPictures(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("envFile"), m_env.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testServices"), m_services.get());
    }

private:
    std::unique_ptr<ovrin::test::TempHome> m_home;
    ovrin::test::TestServices m_services;
    std::unique_ptr<EnvFile> m_env;
};

QUICK_TEST_MAIN_WITH_SETUP(settings, Setup)

#include "tst_settings_quick.moc"
