#pragma once

#include <QString>
#include <QStringList>

// Whether a program runs on this machine, by the name of its executable.
// On Linux the name is the last path element of argv[0] (/proc/PID/cmdline),
// else of /proc/PID/exe; /proc/PID/comm is not used, as it is cut to 15
// characters ("FlightSimulator2024.exe" would not match).
class ProcessWatch
{
public:
    // True when some process's executable name equals one of `names`, ignoring
    // case. A process table that cannot be walked counts as none found. Under
    // the test hook VE_TEST_PROCESS_WATCH_PARENT only that process's children count.
    static bool isRunning(const QStringList &names);

    // The executable name of a process, or empty when it cannot be read.
    static QString executableName(qint64 pid);
    // The parent's process id, or -1 when it cannot be read.
    static qint64 parentId(qint64 pid);
};
