#pragma once

// What the end-to-end benchmarks start first: a copy of the built tree, and
// the simulator stand-in and the plug-in as separate processes in it.
#include "bench/common/BenchTcp.h"
#include "emulators/simulator/SimControlClient.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <memory>

class BenchSim
{
public:
    // The built tree copied (beside this program unless VE_BUILD_DIR names
    // it); says why on `out` when not.
    bool copyTree(QTextStream &out)
    {
        if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
            qputenv("VE_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
        m_tree = std::make_unique<TestTree>();
        if (!m_tree->isValid()) {
            out << "cannot copy the built tree from " << TestTree::buildDir() << Qt::endl;
            return false;
        }
        qputenv("TMPDIR", m_tree->root().toUtf8());   // the stand-in's address is announced here
        return true;
    }

    // The tree copied, the stand-in and the plug-in started (with the short
    // test waits when `fast`) and the stand-in's control port reached.
    bool startSimulator(QTextStream &out, bool fast = true)
    {
        if (!copyTree(out))
            return false;
        varPort = BenchTcp::freePort();
        for (ChildProcess *p : {&simulator, &plugin}) {
            p->setEnv("TMPDIR", m_tree->root());
            if (fast)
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

    ChildProcess simulator, plugin;
    SimControlClient control;
    quint16 varPort = 0;

private:
    std::unique_ptr<TestTree> m_tree;
};
