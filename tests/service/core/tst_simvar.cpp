// End to end: handles of this process, the link, the plug-in program and the
// simulator stand-in as separate processes, driven by simctl.
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "plugin/simconnect/SimRig.h"
#include "service/core/NetTcpVarClient.h"

#include <QTest>

using SimRigTools::waitFor;

class TstSimVar : public QObject
{
    Q_OBJECT

private slots:
    void valuesReachTheSimulatorAndComeBack()
    {
        SimRig rig;
        QVERIFY(rig.startSimulator());
        QVERIFY(rig.startPlugin());
        VarClient *client = VarClient::instance();
        VarNode *altitude = client->getVarNode("scvar:PLANE ALTITUDE;Feet;FLOAT64", true);
        VarNode *master = client->getVarNode("scevent:AP_MASTER", false);
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = rig.port;
        link.startLink();
        QVERIFY(waitFor([&] { return client->isConnected(); }, 8000));

        // simctl set in the simulator, read back through a handle.
        rig.simctl({QStringLiteral("set"), QStringLiteral("PLANE ALTITUDE"), QStringLiteral("1234.5")});
        QVERIFY(waitFor([&] { return altitude->getDouble() == 1234.5; }, 8000));

        // Written through a handle, seen by the simulator.
        altitude->setDouble(2500.25);
        QVERIFY(waitFor([&] {
            return rig.simctl({QStringLiteral("get"), QStringLiteral("PLANE ALTITUDE")}) == QLatin1String("2500.25");
        }));
        rig.simctl({QStringLiteral("events"), QStringLiteral("--clear")});
        master->setUInt32(1);
        QVERIFY(waitFor([&] { return rig.simctl({QStringLiteral("events")}).contains(QStringLiteral("AP_MASTER 1")); }));

        link.stop();
        QVERIFY(link.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TstSimVar)
#include "tst_simvar.moc"
