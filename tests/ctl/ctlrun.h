#pragma once

// Runs the ovrinctl executable for a test: with a temporary HOME whose env file
// points at loopback simulators, and the result of the run collected.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ovrin::test {

struct CtlResult
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

class CtlHome
{
public:
    CtlHome() { QDir(m_dir.path()).mkpath(QStringLiteral("ovrin")); }
    QString path() const { return m_dir.path(); }
    QString envPath() const { return m_dir.filePath(QStringLiteral("ovrin/env.json")); }

    // Whole or not at all; see pointAt().
    [[nodiscard]] bool writeEnv(const QByteArray &text) const
    {
        if (!QDir(m_dir.path()).mkpath(QStringLiteral("ovrin")))
            return false;
        QSaveFile file(envPath());
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    }
    QByteArray readEnv() const
    {
        QFile file(envPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Without the file ovrinctl would reach the built-in preset's addresses:
    // a set-up that cannot write it stops the test program.
    void pointAt(const QString &nodeOrigin, const QString &consoleOrigin) const
    {
        const bool written = writeEnv(QString::fromUtf8(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                                                        R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                                                        R"("chain_api":{"target":"","path":""}})")
                                          .arg(consoleOrigin, nodeOrigin)
                                          .toUtf8());
        if (!written)
            qFatal("cannot write the environment file");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("OVRINCTL_DEBUG"));
        return env;
    }

    // Starts ovrinctl without waiting; the caller owns the process.
    QProcess *start(const QStringList &args, QObject *parent = nullptr) const
    {
        auto *process = new QProcess(parent);
        process->setProcessEnvironment(environment());
        process->start(QStringLiteral(OVRINCTL_EXE), args);
        return process;
    }

    CtlResult run(const QStringList &args, int waitMs = 30000) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(OVRINCTL_EXE), args);
        CtlResult result;
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.crashed = process.exitStatus() != QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace ovrin::test
