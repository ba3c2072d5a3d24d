#pragma once

// A private built tree with the SimConnect plug-in program and the simulator
// stand-in as separate processes, and simctl to drive the stand-in.

#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"
#include "support/VarProtocolClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <functional>

namespace SimRigTools {

inline quint16 freePort()
{
    return TestPorts::freePort();
}

inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Polls until the condition holds or the time passes.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);   // child processes' output is read by the event loop
    }
    return true;
}

} // namespace SimRigTools

struct SimRig
{
    TestTree tree;
    ChildProcess plugin;
    ChildProcess simulator;
    quint16 port = SimRigTools::freePort();
    QString build = QStringLiteral("VePluginFS2020");
    // VE_TEST_LINK_STATE for the plug-in: empty for the SimConnect link, "3" to serve without a simulator.
    QString linkState;

    void environment(ChildProcess &child, bool fast = true)
    {
        child.setEnv(QStringLiteral("TMPDIR"), tree.root());
        child.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        child.setEnv(QStringLiteral("VE_TEST_FAST"), fast ? QStringLiteral("1") : QString());
        child.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), linkState);
        child.setEnv(QStringLiteral("VE_TEST_SIM_ENDPOINT"), QString());
        // The plug-in watches for this rig's own stand-in only, never another
        // simulator running on the machine.
        child.setEnv(QStringLiteral("VE_TEST_PROCESS_WATCH_PARENT"),
                     QString::number(QCoreApplication::applicationPid()));
    }

    bool startPlugin(bool fast = true)
    {
        if (!tree.isValid())
            return false;
        // Every level, so that the link's trace and debug lines are in the log.
        QFile ini(tree.path(QStringLiteral("data/config/%1.ini").arg(build)));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[General]\nLogger.Level=all\n") <= 0)
            return false;
        ini.close();
        environment(plugin, fast);
        return started(plugin, tree.program(build), {}, QStringLiteral("[server] is listening at"));
    }

    bool startSimulator(const QString &name = QStringLiteral("FlightSimulator.exe"), const QStringList &args = {})
    {
        environment(simulator);
        return started(simulator, tree.program(name), args, QStringLiteral("listening on"));
    }

    // Started and ready; what it printed is shown when it is not.
    bool started(ChildProcess &child, const QString &program, const QStringList &args, const QString &readyLine)
    {
        if (child.start(program, args, tree.binDir()) && child.waitForOutput(readyLine, 10000))
            return true;
        qWarning("%s did not start:\n%s", qPrintable(program), qPrintable(child.output()));
        return false;
    }

    // Runs simctl; returns its standard output (trimmed) and sets the exit code.
    QString simctl(const QStringList &args, int *exitCode = nullptr, QString *errorText = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tree.root());
        env.remove(QStringLiteral("VE_TEST_SIM_ENDPOINT"));
        p.setProcessEnvironment(env);
        p.start(tree.program(QStringLiteral("simctl")), args);
        p.waitForFinished(10000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (errorText)
            *errorText = QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // True once requests other than hello are served.
    bool waitRunning(VarProtocolClient &client, int timeoutMs = 8000)
    {
        return SimRigTools::waitFor([&] {
            return VarProtocolClient::opcodeOf(client.exchange(VarProtocolClient::frame(3))) == 4;
        }, timeoutMs);
    }

    // The stand-in, then the plug-in, and a client connected once requests are served.
    bool startServing(VarProtocolClient &client)
    {
        return startSimulator() && startPlugin() && client.connectTo(port) && waitRunning(client);
    }

    int count(const QString &text) { return plugin.output().count(text); }

    // The sum of the data of every event the stand-in saw transmitted under that name so far.
    int eventSum(const QString &name)
    {
        int sum = 0;
        for (const QString &line : simctl({QStringLiteral("events")}).split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3 && parts[0] == name)
                sum += parts[1].toInt();
        }
        return sum;
    }
};
