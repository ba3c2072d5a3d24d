#pragma once

// Figures the benchmarks print the same way: several runs summed up as
// minimum, median and maximum, beside the machine's load at the time.
#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace BenchStats {

struct Summary {
    double min = 0, median = 0, max = 0;
};

inline Summary summarize(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

inline QString format(const Summary &s, int decimals = 2)
{
    return QStringLiteral("min %1  median %2  max %3")
        .arg(s.min, 0, 'f', decimals)
        .arg(s.median, 0, 'f', decimals)
        .arg(s.max, 0, 'f', decimals);
}

// "load 1.23 4.56 7.89 on 8 cores" from /proc/loadavg.
inline QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
    return QStringLiteral("load %1 on %2 cores").arg(text).arg(QThread::idealThreadCount());
}

// User plus system CPU seconds a process has used, from /proc/<pid>/stat; -1 when gone.
inline double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

} // namespace BenchStats
