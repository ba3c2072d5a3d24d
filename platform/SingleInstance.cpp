#include "platform/SingleInstance.h"

#include <QDir>

SingleInstance::SingleInstance(const QString &key)
    : m_lock(std::make_unique<QLockFile>(lockPath(key)))
{
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath(const QString &key)
{
    return QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock");
}

bool SingleInstance::tryAcquire()
{
    if (!m_acquired)
        m_acquired = m_lock->tryLock(0);
    return m_acquired;
}

void SingleInstance::release()
{
    if (m_acquired)
        m_lock->unlock();
    m_acquired = false;
}

bool SingleInstance::isHeld(const QString &key)
{
    QLockFile probe(lockPath(key));
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}
