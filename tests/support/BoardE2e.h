#pragma once

// What a board's end-to-end test shares: the simulator stand-in and the
// plug-in program as separate processes (SimRig), and in this process a
// private program folder with the boards' device files, the device servers on
// loopback ports of their own and the variable link to the plug-in; the
// emulated boards are boardemu programs of the rig's tree.

#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include "common/Logger.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QDir>

#include <memory>

class BoardE2e
{
public:
    // Device file name (in the devices folder) and its (key, script) pairs.
    using DeviceFile = QPair<QString, QList<QPair<QString, QString>>>;

    // An encoder's control script that sends each step count it is given to
    // the simulator as the event's data.
    static QString encoderScript(const QString &event)
    {
        return QStringLiteral("parameters = { aircraft = 'E2E', tag = 'T', enabled = true, delay = 0 }\n"
                              "local ev = VarNode('scevent:%1')\n"
                              "function encoder_init() return 1 end\n"
                              "function encoder_exec(d) ev:appendValue(d) return d end")
            .arg(event);
    }

    ~BoardE2e() { stop(); }

    // Stand-in and plug-in serving, the device files written, the servers and
    // the link started. Register the board models first.
    bool start(const QList<DeviceFile> &files)
    {
        rig = std::make_unique<SimRig>();
        VarProtocolClient probe;
        if (!rig->startSimulator() || !rig->startPlugin() || !probe.connectTo(rig->port) || !rig->waitRunning(probe))
            return false;
        folder = std::make_unique<DevTestFolder>();
        Logger::instance()->fileName = folder->root() + QStringLiteral("/service.log");
        for (const DeviceFile &file : files)
            if (!BoardTest::writeDeviceFile(folder->devicesDir() + QLatin1Char('/') + file.first, file.second))
                return false;
        BoardTest::useLoopbackServers();
        m_root = std::make_unique<TreeNode>(nullptr);
        devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
        devices->start();
        m_link = std::make_unique<NetTcpVarClient>(22, QStringLiteral("1.0.0.0"));
        m_link->port = rig->port;
        m_link->startLink();
        return tcpPort() != 0;
    }

    void stop()
    {
        for (BoardTest::BoardProgram *board : std::as_const(m_boards))
            board->process().terminate();
        m_boards.clear();
        if (devices)
            devices->stop();
        devices.reset();
        if (m_link) {
            m_link->stop();
            m_link->wait(5000);
        }
        m_link.reset();
        m_root.reset();
        rig.reset();
    }

    quint16 tcpPort() const { return devices ? devices->tcpServer()->listenPort() : 0; }

    // boardemu of the rig's tree, ended by stop().
    bool startBoard(BoardTest::BoardProgram &board, const QStringList &args)
    {
        board.process().setEnv(QStringLiteral("TMPDIR"), rig->tree.root());
        m_boards.append(&board);
        return board.start(args, rig->tree.program(QStringLiteral("boardemu")));
    }

    std::unique_ptr<SimRig> rig;
    std::unique_ptr<DevTestFolder> folder;
    std::unique_ptr<Devices> devices;

private:
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<NetTcpVarClient> m_link;
    QList<BoardTest::BoardProgram *> m_boards;
};
