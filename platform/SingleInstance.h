#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The one-copy-per-machine guard of a program ("Velmora.VeService" and so on).
// A lock file in the temporary folder stands in for the shared-memory key, so a
// guard left by a killed process never blocks the next start: the lock of a dead
// holder is taken over.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &key);
    ~SingleInstance();

    // Takes the guard; false when a live process holds it.
    bool tryAcquire();
    bool isAcquired() const { return m_acquired; }
    void release();

    // True when a live process (possibly this one) holds the guard named key.
    static bool isHeld(const QString &key);

private:
    static QString lockPath(const QString &key);

    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
};
