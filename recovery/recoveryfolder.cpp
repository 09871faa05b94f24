// The recovery folder: per-instance file names, lock files, and the files of instances that are gone.
#include "recovery/recoveryfolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

const QString kSuffix = QStringLiteral(".recovery");

QString lockPathOf(const QString &path)
{
    return path + QStringLiteral(".lock");
}

// Whether `pid` is a process that has ended but is not yet reaped by its
// parent: kill() still finds it, though it holds no files any more.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Whether the process `pid` runs (one of another user's counts too).
bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM) && !processEnded(pid);
}

// The lock of a recovery file, taken only when the instance that wrote it is gone.
std::unique_ptr<QLockFile> lockIfOrphaned(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(lockPathOf(path));
    // A lock is stale only when its process is gone, never by age.
    lock->setStaleLockTime(0);
    qint64 pid = 0;
    QString host;
    QString application;
    // Asked first and by pid alone: a live instance keeps its file whatever its name.
    if (lock->getLockInfo(&pid, &host, &application) && processRuns(pid)
        && pid != QCoreApplication::applicationPid())
        return nullptr;
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace

QString defaultRecoveryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/recovery");
}

RecoverySlot::RecoverySlot(const QString &folder)
{
    // The process and a random word: unique among the instances that run.
    const QString name = QStringLiteral("%1-%2%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(kSuffix);
    m_path = QDir(folder).filePath(name);
    if (!QDir().mkpath(folder))
        return;
    m_lock = std::make_unique<QLockFile>(lockPathOf(m_path));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        m_lock.reset();
}

RecoverySlot::~RecoverySlot() = default;

bool RecoverySlot::usable() const
{
    return m_lock && m_lock->isLocked();
}

void RecoverySlot::write(const RecoveryState &state)
{
    if (!usable())
        throw std::runtime_error("the recovery folder cannot be written");
    writeRecoveryFile(m_path, state);
}

void RecoverySlot::remove()
{
    QFile::remove(m_path);
}

OrphanedRecovery::OrphanedRecovery(const QString &path, std::unique_ptr<QLockFile> lock)
    : m_path(path)
    , m_lock(std::move(lock))
{ }

OrphanedRecovery::~OrphanedRecovery() = default;

RecoveryState OrphanedRecovery::read() const
{
    return readRecoveryFile(m_path);
}

void OrphanedRecovery::remove()
{
    QFile::remove(m_path);
    // A directory in the file's place (never written by us) goes too.
    QDir(m_path).removeRecursively();
    m_lock.reset();
}

QString OrphanedRecovery::setAside()
{
    QString target = m_path + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1.%2.bad").arg(m_path).arg(n);
    if (!QFile::rename(m_path, target) && !QDir().rename(m_path, target))
        return QString();
    m_lock.reset();
    return target;
}

std::vector<std::unique_ptr<OrphanedRecovery>> takeOrphanedRecoveries(const QString &folder)
{
    std::vector<std::unique_ptr<OrphanedRecovery>> orphans;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kSuffix},
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
    for (const QFileInfo &entry : entries) {
        if (std::unique_ptr<QLockFile> lock = lockIfOrphaned(entry.filePath()))
            orphans.push_back(std::make_unique<OrphanedRecovery>(entry.filePath(), std::move(lock)));
    }
    return orphans;
}
