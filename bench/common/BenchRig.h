#pragma once

// The rig of the end-to-end benchmarks: a copy of the built tree, the
// simulator stand-in and the plug-in as separate processes, and the service's
// side (device servers on loopback, the variable link to the plug-in) in the
// benchmark's own process, with the default delays.
#include "bench/common/BenchTcp.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "emulators/simulator/SimControlClient.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <memory>

class BenchRig
{
public:
    ~BenchRig() { stopService(); }

    // The tree copied, the stand-in and the plug-in started (short test waits)
    // and the stand-in's control port reached; says why on `out` when not.
    bool startSimulator(QTextStream &out)
    {
        if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
            qputenv("VE_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
        m_tree = std::make_unique<TestTree>();
        if (!m_tree->isValid()) {
            out << "cannot copy the built tree from " << TestTree::buildDir() << Qt::endl;
            return false;
        }
        qputenv("TMPDIR", m_tree->root().toUtf8());   // the stand-in's address is announced here
        varPort = BenchTcp::freePort();
        for (ChildProcess *p : {&simulator, &plugin}) {
            p->setEnv("TMPDIR", m_tree->root());
            p->setEnv("VE_TEST_FAST", "1");
            p->setEnv("VE_TEST_VARSERVER_PORT", QString::number(varPort));
        }
        if (!simulator.start(m_tree->program("FlightSimulator.exe"), {}, m_tree->binDir())
            || !simulator.waitForOutput("listening on")
            || !plugin.start(m_tree->program("VePluginFS2020"), {}, m_tree->binDir())
            || !plugin.waitForOutput("[server] is listening at")) {
            out << "cannot start the stand-in or the plug-in" << Qt::endl;
            return false;
        }
        if (!control.connectToStandin()) {
            out << "cannot reach the stand-in: " << control.error() << Qt::endl;
            return false;
        }
        return true;
    }

    TestTree &tree() { return *m_tree; }

    // The service's side in this process, its log and settings named `name` in
    // the tree: the device servers on loopback and the link to the plug-in.
    void startService(const QString &name)
    {
        QDir::setCurrent(m_tree->binDir());
        Logger::instance()->fileName = m_tree->path("data/log/" + name + ".log");
        Logger::instance()->setLevel(QStringLiteral("error"));
        Config *config = Config::instance();
        config->fileName = m_tree->path("data/config/" + name + ".ini");
        config->setInt("DevServerNetTcp.BindPort", 0);
        config->setString("DevServerNetTcp.BindAddress", "127.0.0.1");
        config->setInt("DevServerNetUdp.BindPort", 0);
        config->setString("DevServerNetUdp.BindAddress", "127.0.0.1");
        devices = std::make_unique<Devices>("Velmora/Services", &m_root);
        devices->start();
        link = std::make_unique<NetTcpVarClient>(22, "1.0.0.0");
        link->port = varPort;
        link->startLink();
    }

    quint16 boardPort() const { return devices->tcpServer()->listenPort(); }

    void stopService()
    {
        if (devices)
            devices->stop();
        devices.reset();
        if (link) {
            link->stop();
            link->wait(5000);
        }
        link.reset();
    }

    ChildProcess simulator, plugin;
    SimControlClient control;
    quint16 varPort = 0;
    std::unique_ptr<Devices> devices;
    std::unique_ptr<NetTcpVarClient> link;

private:
    std::unique_ptr<TestTree> m_tree;
    TreeNode m_root{nullptr};
};
