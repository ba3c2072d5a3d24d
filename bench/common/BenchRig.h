#pragma once

// The rig of the end-to-end benchmarks: the stand-in and the plug-in in a
// copied tree (BenchSim), and the service's side (device servers on loopback,
// the variable link to the plug-in) in the benchmark's own process, with the
// default delays.
#include "bench/common/BenchSim.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <memory>

class BenchRig : public BenchSim
{
public:
    ~BenchRig() { stopService(); }

    // The service's side in this process, its log and settings named `name` in
    // the tree: the device servers on loopback and the link to the plug-in.
    void startService(const QString &name)
    {
        QDir::setCurrent(tree().binDir());
        Logger::instance()->fileName = tree().path("data/log/" + name + ".log");
        Logger::instance()->setLevel(QStringLiteral("error"));
        Config *config = Config::instance();
        config->fileName = tree().path("data/config/" + name + ".ini");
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

    std::unique_ptr<Devices> devices;
    std::unique_ptr<NetTcpVarClient> link;

private:
    TreeNode m_root{nullptr};
};
