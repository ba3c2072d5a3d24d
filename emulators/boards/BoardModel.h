#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

// A board model adds its own commands to the engine. The engine calls read() and
// write() with its lock held; a model's own setters take the same lock through
// guard(), so tests and the control channel may call them from any thread.
class BoardModel
{
public:
    virtual ~BoardModel() = default;

    virtual QString name() const = 0;
    // True when the model serves the command; *isWrite tells its direction.
    virtual bool commandDirection(quint8 command, bool *isWrite) const = 0;
    // A refused request returns false.
    virtual bool read(quint8 command, int length, QByteArray *payload) = 0;
    virtual bool write(quint8 command, const QByteArray &payload) = 0;
    // Whether a read of the command now would hand over knob or encoder steps
    // (called with the engine's lock held, as read() is).
    virtual bool carriesSteps(quint8 command) const
    {
        Q_UNUSED(command)
        return false;
    }

    // Text control of the runner: false when the verb is not the model's.
    virtual bool control(const QStringList &args, QStringList *out, QString *error)
    {
        Q_UNUSED(args) Q_UNUSED(out) Q_UNUSED(error)
        return false;
    }
    virtual QStringList controlHelp() const { return {}; }

    void attachLock(QMutex *lock) { m_lock = lock; }

protected:
    QMutexLocker<QMutex> guard() const { return QMutexLocker<QMutex>(m_lock); }

private:
    QMutex *m_lock = nullptr;
};
