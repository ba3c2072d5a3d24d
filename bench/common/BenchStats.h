#pragma once

// Figures the benchmarks print the same way: several runs summed up as
// minimum, median and maximum, beside the machine's load at the time; and the
// pinning of their threads to cores.
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// CPU seconds this process has used, all its threads.
inline double selfCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the calling thread has used.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU seconds of this process's threads named `name` (as /proc shows a
// thread's name: at most 15 characters), from the scheduler's own count.
inline double namedThreadsCpuSeconds(const QByteArray &name)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15)
            && stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// CPU seconds one thread of this process has used, from the scheduler's own count; -1 when gone.
inline double threadCpuSecondsOf(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toDouble() / 1e9;
}

// Ids of this process's threads named `name` (as /proc shows it: at most 15 characters).
inline QList<pid_t> threadsNamed(const QByteArray &name)
{
    QList<pid_t> ids;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15))
            ids << pid_t(task.toInt());
    }
    return ids;
}

// Keeps a thread (0: the calling one) on one core, so that a figure does not
// swing with where the scheduler puts it; false when the core is not allowed.
inline bool pinThread(pid_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(thread, sizeof set, &set) == 0;
}

// The two cores a client and its servers are pinned to: VE_BENCH_CPUS="A,B",
// else the last two this process may run on; {-1, -1} when it may use only one.
inline std::pair<int, int> benchCpus()
{
    const QList<QByteArray> given = qgetenv("VE_BENCH_CPUS").split(',');
    if (given.size() == 2)
        return {given[0].toInt(), given[1].toInt()};
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return {-1, -1};
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            allowed.push_back(cpu);
    if (allowed.size() < 2)
        return {-1, -1};
    return {allowed[allowed.size() - 2], allowed.back()};
}

// Context switches of all a process's threads (each one a wake-up or a preemption).
inline qint64 processSwitches(qint64 pid)
{
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// The floor of a fixed-cadence loop on this machine: a thread that sleeps
// `periodUs` and makes one non-blocking recv per turn, the least a loop that
// looks for messages at that cadence can do. Run it beside the thing
// measured, so both see the same load.
class SleepLoop
{
public:
    explicit SleepLoop(long periodUs) : m_periodUs(periodUs)
    {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair);
        m_thread = std::thread([this] { run(); });
        while (m_tid.load() == 0)
            std::this_thread::yield();
    }
    ~SleepLoop()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_pair[0]);
        ::close(m_pair[1]);
    }
    // CPU seconds and turns so far, read from outside the loop so that it
    // makes no call of its own for the figures.
    double cpuSeconds() const
    {
        QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(m_tid.load()));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    qint64 turns() const { return m_turns.load(); }
    // Seconds spent in the sleeps so far: over a window, divided by the turns
    // made in it, how long one sleep of the period takes on this machine now.
    double sleptSeconds() const { return double(m_sleptNs.load()) / 1e9; }

private:
    void run()
    {
        m_tid = ::gettid();
        char byte;
        const timespec period{0, m_periodUs * 1000};
        timespec before{}, after{};
        while (!m_stop) {
            ::clock_gettime(CLOCK_MONOTONIC, &before);   // in user space (vDSO): no system call
            ::nanosleep(&period, nullptr);
            ::clock_gettime(CLOCK_MONOTONIC, &after);
            (void)::recv(m_pair[0], &byte, 1, MSG_DONTWAIT);
            m_sleptNs.fetch_add((after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec),
                                std::memory_order_relaxed);
            m_turns.fetch_add(1, std::memory_order_relaxed);
        }
    }

    long m_periodUs;
    int m_pair[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::atomic<qint64> m_turns{0};
    std::atomic<qint64> m_sleptNs{0};
    std::thread m_thread;
};

} // namespace BenchStats
