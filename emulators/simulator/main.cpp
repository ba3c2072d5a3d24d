#include "platform/SimEndpoint.h"
#include "emulators/simulator/SimServer.h"
#include "emulators/simulator/SimState.h"

#include "platform/TestHooks.h"

#include <QCoreApplication>
#include <QTextStream>

// The simulator stand-in. Run it under the name of the simulator to play
// ("FlightSimulator.exe", "FlightSimulator2024.exe", "Prepar3D.exe"), so the
// plug-in's process watch finds it; drive it with simctl.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);

    // argv[0] as started, not the resolved file: a hard link keeps its own name.
    SimState state(QString::fromLocal8Bit(argv[0]));
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    const QStringList args = app.arguments().mid(1);
    QString error;
    QString listenAt = TestHooks::simEndpoint();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--listen") && i + 1 < args.size()) {
            listenAt = args[++i];
        } else if (args[i] == QLatin1String("--module") && i + 1 < args.size()) {
            state.control({QStringLiteral("module"), args[++i]}, error);
        } else if (args[i] == QLatin1String("--paused")) {
            state.control({QStringLiteral("pause"), QStringLiteral("1")}, error);
        } else {
            err << "usage: " << argv[0] << " [--listen HOST:PORT] [--module on|off] [--paused]\n";
            return 2;
        }
    }
    if (!listenAt.isEmpty() && !SimEndpoint::parse(listenAt, host, port)) {
        err << "bad endpoint '" << listenAt << "'\n";
        return 2;
    }
    SimServer server(state);
    if (!server.listen(host, port)) {
        err << "cannot listen on " << host << ":" << port << ": " << server.errorString() << "\n";
        return 1;
    }
    SimEndpoint::announce(host, server.port());
    QObject::connect(&server, &SimServer::finished, &app, &QCoreApplication::quit);
    QTextStream(stdout) << "simulator stand-in listening on " << host << ":" << server.port() << Qt::endl;
    const int result = app.exec();
    SimEndpoint::withdraw();
    return result;
}
