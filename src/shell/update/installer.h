#pragma once

// Installation of a verified update package.
//
// The package is the program's executable itself, built for this platform.
// It replaces the installed executable in one rename: the new file is written
// beside the old one under a temporary name, synced and renamed over it, and
// the old file is kept as "<name>.old". Until the rename nothing installed has
// changed, so any failure before it leaves the old program as it was.

#include "expected.h"

#include <QString>

class QIODevice;

namespace ovrin::update {

class PackageInstaller
{
public:
    virtual ~PackageInstaller() = default;
    // Whether an install could succeed at all (the program is there and its
    // folder is writable), asked before the user is offered the update.
    virtual Expected<Done> canInstall() const { return Done{}; }
    // Installs the package read from `package` (its current position to the
    // end) and returns the path of the program to start after a restart.
    // Called on a worker thread, only after the package's signature verified.
    virtual Expected<QString> install(QIODevice &package) = 0;
    // Removes what an install cut short in an earlier run (the process
    // ended mid-way) left behind; returns how many files went.
    virtual int removeLeftovers() const { return 0; }
};

class ExecutableInstaller final : public PackageInstaller
{
public:
    // `target` is the executable to replace; a symbolic link is followed and
    // the file it points to is replaced.
    explicit ExecutableInstaller(QString target);

    Expected<Done> canInstall() const override;
    Expected<QString> install(QIODevice &package) override;
    int removeLeftovers() const override;

    // Where the replaced executable is kept.
    static QString backupPath(const QString &target);

private:
    QString m_target;
};

// A pattern for the names of temporary files made from the template
// `before` + "XXXXXX" + `after`.
QString leftoverPattern(const QString &before, const QString &after);

// Removes the files in `folder` whose whole name matches `namePattern`: only
// regular files of this user that no process holds locked (a temporary file
// in use is locked by its writer). Returns how many went.
int removeLeftovers(const QString &folder, const QString &namePattern);

} // namespace ovrin::update
