/*
 * Wraps QProcess so a test's programs end with it: on Linux the child is set to receive SIGKILL
 * when its parent dies, stdout and stderr are merged, and drain() appends all pending output to
 * m_output before each read and after each wait, so output() always returns everything seen so
 * far.
 */
#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

ChildProcess::~ChildProcess()
{
    terminate(2000);
}

bool ChildProcess::start(const QString &program, const QStringList &args, const QString &workDir)
{
    // The environment is applied only here, so setEnv after start does not affect the running
    // process.
    m_process.setProcessEnvironment(m_env);
    // A test killed by its time-out must not leave its programs running: they
    // would hold ports and the simulator names the process watch looks for.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        m_process.setWorkingDirectory(workDir);
    m_process.start(program, args);
    return m_process.waitForStarted(10000);
}

void ChildProcess::drain()
{
    m_output += m_process.readAll();
}

QString ChildProcess::output()
{
    drain();
    return QString::fromUtf8(m_output);
}

bool ChildProcess::waitForOutput(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (output().contains(text))
            return true;
        // One last check after exit or time-out catches output that arrived together with the
        // exit.
        if (deadline.hasExpired() || !isRunning())
            return output().contains(text);
        // Each wait lasts at most 50 ms and at least 1 ms: with 20 ms left it waits 20.
        m_process.waitForReadyRead(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    if (!isRunning())
        return true;
    const bool done = m_process.waitForFinished(timeoutMs);
    drain();
    return done;
}

void ChildProcess::terminate(int graceMs)
{
    if (!isRunning())
        return;
    m_process.terminate();
    // SIGTERM gets `graceMs` to work before kill() escalates to SIGKILL.
    if (!m_process.waitForFinished(graceMs))
        kill();
    drain();
}

void ChildProcess::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
    drain();
}
