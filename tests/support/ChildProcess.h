#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program started by a test and always ended by it: the destructor sends
// SIGTERM, then SIGKILL after a grace period. Standard output and error are
// merged and kept, so a test can wait for a line.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    bool start(const QString &program, const QStringList &args = {}, const QString &workDir = {});

    // Waits until the output holds text (returns true) or the time-out passes.
    bool waitForOutput(const QString &text, int timeoutMs = 10000);
    bool waitForExit(int timeoutMs = 10000);
    void terminate(int graceMs = 3000);
    void kill();                               // SIGKILL, as a crash would

    QString output();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    qint64 pid() const { return m_process.processId(); }

private:
    void drain();

    QProcess m_process;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    QByteArray m_output;
};
