/*
 * Gives a test a live exporter process for the lifetime of one object, and plain access to what it
 * serves. The constructor learns the port from the process's own stderr, and get() and probe()
 * then send HTTP requests to that port. A test has to see a port() other than 0 before it fetches.
 * The free functions pick samples out of a fetched body and locate external checking tools.
 */
#pragma once

// Starts `ovrinctl serve-metrics` on a free loopback port and fetches from it.

#include "ctlrun.h"

#include <httplib.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace ovrin::test {

struct Scrape
{
    int status = 0;
    std::string contentType;
    QString body;
};

class RunningExporter
{
public:
    // Starts the exporter with `extraArgs`; port() is 0 when it did not come up.
    RunningExporter(const CtlHome &home, const QStringList &extraArgs = {})
    {
        m_process.reset(home.start(
            QStringList{QStringLiteral("serve-metrics"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}
            + extraArgs));
        m_process->setReadChannel(QProcess::StandardError);
        QByteArray err;
        static const QRegularExpression announce(QString::fromUtf8(R"(serving metrics on http://127\.0\.0\.1:(\d+))"));
        // The announcement may arrive in pieces, so err grows until the pattern matches. The 20 s
        // limit holds for each wait, not for the whole start-up; a process that exits early ends
        // the loop with m_port still 0.
        while (m_process->state() != QProcess::NotRunning && m_process->waitForReadyRead(20000)) {
            err += m_process->readAllStandardError();
            const auto m = announce.match(QString::fromUtf8(err));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                break;
            }
        }
    }
    ~RunningExporter()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000))
                m_process->kill();
            m_process->waitForFinished();
        }
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process->processId(); }

    Scrape get(const std::string &path, double scrapeTimeoutSecs = 0) const
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(60, 0);
        httplib::Headers headers;
        if (scrapeTimeoutSecs > 0)
            headers.emplace("X-Prometheus-Scrape-Timeout-Seconds", std::to_string(scrapeTimeoutSecs));
        // Status stays 0 when no reply arrives, which tells a failed request from an HTTP error
        // status.
        Scrape s;
        if (auto r = client.Get(path.c_str(), headers)) {
            s.status = r->status;
            s.contentType = r->get_header_value("Content-Type");
            s.body = QString::fromStdString(r->body);
        }
        return s;
    }
    Scrape probe(const std::string &origin, double scrapeTimeoutSecs = 0) const
    {
        return get("/probe?target=" + httplib::detail::encode_query_param(origin), scrapeTimeoutSecs);
    }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// The lines of an exposition text that are samples of `name` (any labels).
inline QStringList samplesOf(const QString &body, const QString &name)
{
    QStringList out;
    for (const QString &line : body.split(u'\n')) {
        // The brace or blank after the name keeps `up` from matching `up_total`; # lines fall out
        // as well.
        if (line.startsWith(name + u'{') || line.startsWith(name + u' '))
            out << line;
    }
    return out;
}

// Prometheus' own tools, when installed; `required` says a missing one is a failure.
inline QString prometheusTool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }
inline bool prometheusRequired() { return qEnvironmentVariableIntValue("OVRIN_REQUIRE_PROMETHEUS") == 1; }

} // namespace ovrin::test
