#pragma once

// The recovery folder: this instance's own recovery file under a lock, and the ones left by instances that died.

#include "recovery/recoveryfile.h"

#include <QString>

#include <memory>
#include <vector>

class QLockFile;

// AppLocalDataLocation/recovery.
QString defaultRecoveryFolder();

// This instance's recovery file: a name no other instance uses, and a lock
// file held for as long as the slot lives, so that no other instance offers
// or touches it.
class RecoverySlot
{
public:
    // Creates `folder` when needed and takes the lock; usable() says whether it could.
    explicit RecoverySlot(const QString &folder);
    ~RecoverySlot();
    RecoverySlot(const RecoverySlot &) = delete;
    RecoverySlot &operator=(const RecoverySlot &) = delete;

    bool usable() const;
    QString path() const { return m_path; }
    // Replaces the file at once (std::runtime_error when it cannot).
    void write(const RecoveryState &state);
    // Removes the file, if it is there.
    void remove();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// A recovery file whose instance no longer runs, locked by this instance
// while it is decided on. Left alone, it stays for the next start.
class OrphanedRecovery
{
public:
    OrphanedRecovery(const QString &path, std::unique_ptr<QLockFile> lock);
    ~OrphanedRecovery();
    OrphanedRecovery(const OrphanedRecovery &) = delete;
    OrphanedRecovery &operator=(const OrphanedRecovery &) = delete;

    QString path() const { return m_path; }
    // RecoveryFileError when it cannot be read or is no whole recovery file.
    RecoveryState read() const;
    // Removes it (restored or discarded).
    void remove();
    // Renames it to a name ending in ".bad", never offered again; returns the new name.
    QString setAside();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The recovery files in `folder` whose instance no longer runs, oldest first,
// each locked for this instance.
std::vector<std::unique_ptr<OrphanedRecovery>> takeOrphanedRecoveries(const QString &folder);
