#pragma once

// Setup of the Qt Quick tests of the screens: a loopback simulator in the
// test process, a temporary home whose env.json points at it, and a
// `TestSim` object through which the QML tests shape the simulator's data.

#include "quickpictures.h"
#include "services.h"
#include "simulator.h"
#include "testsupport.h"

#include <QJSValue>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace ovrin::test {

class QuickSim : public QObject
{
    Q_OBJECT

public:
    explicit QuickSim(sim::Simulator &simulator) : m_sim(simulator) {}

    Q_INVOKABLE void reset() { m_sim.reset(); }
    Q_INVOKABLE void setAccounts(const QStringList &accounts)
    {
        std::vector<std::string> list;
        for (const QString &account : accounts)
            list.push_back(account.toStdString());
        m_sim.setAccounts(std::move(list));
    }
    // Replaces the `data` of one operation's good reply with a JSON value.
    Q_INVOKABLE void setData(const QString &operation, const QJSValue &data)
    {
        const QByteArray text =
            QJsonDocument::fromVariant(QVariantList{data.toVariant()}).toJson(QJsonDocument::Compact);
        m_sim.setData(operation.toStdString(), nlohmann::json::parse(text.toStdString()).at(0));
    }
    Q_INVOKABLE int requestCount(const QString &operation) const
    {
        return int(m_sim.requests(operation.toStdString()).size());
    }
    // Every request since the last reset().
    Q_INVOKABLE int totalRequests() const { return int(m_sim.requestCount()); }
    Q_INVOKABLE QStringList accounts() const
    {
        QStringList list;
        for (const std::string &account : m_sim.accounts())
            list.append(QString::fromStdString(account));
        return list;
    }

private:
    sim::Simulator &m_sim;
};

class QuickSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Called once for every QML test file, each with its own engine; the
    // simulator and the home folder serve them all.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        installProgramPictures(*engine);
        if (!m_sim) {
            sim::Simulator::Options options;
            options.threads = 16;
            m_sim = std::make_unique<sim::Simulator>(options);
            if (!m_sim->start())
                qFatal("the simulator did not start");
            m_home = std::make_unique<TempHome>();
            if (!m_home->writeEnv(envJson(QString::fromStdString(m_sim->nodeOrigin()),
                                          QString::fromStdString(m_sim->consoleOrigin()))))
                qFatal("cannot write the environment file");
            if (!m_services.start())
                qFatal("the endpoints did not read the environment file");
            m_quickSim = std::make_unique<QuickSim>(*m_sim);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("TestSim"), m_quickSim.get());
        // The services every screen under test is handed.
        engine->rootContext()->setContextProperty(QStringLiteral("testServices"), m_services.get());
    }
    void cleanupTestCase()
    {
        if (m_sim)
            m_sim->stop();
    }

private:
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QuickSim> m_quickSim;
    TestServices m_services;
};

} // namespace ovrin::test
