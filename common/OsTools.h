#pragma once

#include <QObject>

// Powers the computer off, restarts it or shuts it down after a delay. The
// action runs on this object's thread, through its event loop; deleting the
// object first cancels it. The platform layer only records the request.
class OsTools : public QObject
{
    Q_OBJECT

public:
    explicit OsTools(QObject *parent = nullptr) : QObject(parent) {}

    void systemPowerOff(int delayMsecs);
    void systemReboot(int delayMsecs);
    void systemShutdown(int delayMsecs);

    // kind: 0 shut down, 1 power off, 2 reboot.
    int exitWindows(quint16 kind);

    // True from a request until its delayed action has run.
    bool isPending() const { return m_pending > 0; }

private:
    void schedule(quint16 kind, int delayMsecs);

    int m_pending = 0;
};
