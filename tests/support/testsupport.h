#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ovrin::test {

// A temporary home folder for the duration of a test: HOME and the XDG
// folders point into it, so nothing touches the real one.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes ovrin/env.json with the given text.
    bool writeEnv(const QByteArray &text) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// An env.json text pointing both services at loopback origins.
QByteArray envJson(const QString &nodeOrigin, const QString &consoleOrigin);

// Makes the endpoints read `home`'s env file afresh, as at a start, and waits
// until they have.
bool restartEndpoints();

} // namespace ovrin::test
