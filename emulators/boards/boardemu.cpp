// boardemu: starts one emulated board on TCP, UDP, a serial pty or simulated USB HID and takes control commands
// on stdin and, optionally, on a local TCP port.

#include "emulators/boards/BoardControl.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/OndrelModel.h"
#include "emulators/boards/SerialBoardLink.h"
#include "emulators/boards/UsbBoardLink.h"
#include "platform/TestHooks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// One entry of the model table: the name given on the command line, the model id and the default
// major version.
struct ModelName
{
    const char *name;
    quint16 id;
    quint8 major;
};

// Model names the runner accepts, with the version each is emulated at by default.
const ModelName kModels[] = {
    {"torvane", 1, 4}, {"norva", 2, 2}, {"quelt", 3, 1}, {"brimmet", 4, 1},
    {"ondrel", 5, 1}, {"pelcor", 6, 1}, {"dravel", 7, 1}, {"sornet", 8, 1},
    {"probe", 101, 1}, {"probepanel", 102, 1},
};

// Flushed after each batch so a script reading the pipe sees the lines at once.
void printLines(FILE *to, const QStringList &lines)
{
    for (const QString &l : lines)
        std::fprintf(to, "%s\n", l.toUtf8().constData());
    std::fflush(to);
}

void fail(const QString &text)
{
    std::fprintf(stderr, "boardemu: %s\n", text.toUtf8().constData());
    // Exit code 2 marks a start-up or usage error, the same code sendCommand returns when no
    // emulator answers.
    std::exit(2);
}

// One command to a running emulator; exit code 0 when it answered "ok".
int sendCommand(quint16 port, const QString &command)
{
    // Exit codes: 0 when the emulator answers ok, 1 on an error: line, 2 when nothing is listening
    // or no line arrives within 10 s.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) {
        std::fprintf(stderr, "boardemu: no emulator on control port %u\n", unsigned(port));
        return 2;
    }
    // The command goes out as one line; main builds it by joining the positional arguments with
    // spaces.
    socket.write(command.toUtf8() + '\n');
    // Every line is printed; lines other than ok or error: are command output, and reading goes on
    // until one of those two arrives.
    for (;;) {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000)) {
                std::fprintf(stderr, "boardemu: no answer\n");
                return 2;
            }
        }
        const QString line = QString::fromUtf8(socket.readLine()).trimmed();
        printLines(stdout, {line});
        if (line == QLatin1String("ok"))
            return 0;
        if (line.startsWith(QLatin1String("error:")))
            return 1;
    }
}

// A self-pipe: the signal handler writes to one end and the event loop watches the other.
int g_quitPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the event loop, so that the board leaves as it would
// by "quit" (a USB board is unplugged rather than left behind).
void quitOnSignals(QCoreApplication *app)
{
    // If the pipe cannot be made, the signals keep their default action.
    if (::pipe(g_quitPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    struct sigaction action {};
    // The handler only writes one byte, which a signal handler may do; quitting happens later in
    // the event loop through the notifier. The lambda captures nothing so it converts to a plain
    // handler.
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_quitPipe[1], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

quint16 hexId(const QString &text, const char *what)
{
    bool ok = false;
    // Base 0 accepts a 0x prefix for hex, a leading 0 for octal, or decimal: "0x04d8" gives 1240
    // and "010" gives 8.
    const uint value = text.toUInt(&ok, 0);
    // Anything that does not fit 16 bits, such as 0x10000, stops the program.
    if (!ok || value > 0xFFFF)
        fail(QStringLiteral("bad %1 '%2'").arg(QLatin1String(what), text));
    return quint16(value);
}

struct UsbOptions
{
    QCommandLineOption folder, name, vid, pid, manufacturer, product, noAttributes, reportSize;
};

UsbBoardLink::Device usbDevice(const QCommandLineParser &parser, const UsbOptions &o, const QString &modelText,
                               const EmulatedBoard::Options &options)
{
    UsbBoardLink::Device device;
    // An explicit --hid-dir wins over the folder from TestHooks::hidSimDir().
    device.folder = parser.isSet(o.folder) ? parser.value(o.folder) : TestHooks::hidSimDir();
    if (device.folder.isEmpty())
        fail(QStringLiteral("usb needs --hid-dir or VE_TEST_HID_SIM_DIR"));
    device.name = parser.value(o.name);
    // A slash would place the device outside the folder, and a leading dot is the form
    // UsbBoardLink uses for its hidden and gone folders.
    if (device.name.contains(QLatin1Char('/')) || device.name.startsWith(QLatin1Char('.')))
        fail(QStringLiteral("bad device name '%1'").arg(device.name));
    device.vendorId = hexId(parser.value(o.vid), "vendor id");
    device.productId = hexId(parser.value(o.pid), "product id");
    // Major goes in the high byte and minor in the low one: version 4.0 gives 0x0400, 2.3 gives
    // 0x0203.
    device.version = quint16(options.major << 8 | options.minor);
    device.manufacturer = parser.value(o.manufacturer);
    QString model = modelText;
    // The model text is capitalised for the default product string, e.g. torvane becomes Torvane;
    // a numeric model such as 5 stays as it is.
    if (!model.isEmpty())
        model[0] = model[0].toUpper();
    device.product = parser.isSet(o.product) ? parser.value(o.product) : QStringLiteral("Velmora %1").arg(model);
    device.attributes = !parser.isSet(o.noAttributes);
    bool ok = false;
    device.reportSize = parser.value(o.reportSize).toInt(&ok);
    // Report sizes from 0 to 1024 are accepted; text that is not a number fails.
    if (!ok || device.reportSize < 0 || device.reportSize > 1024)
        fail(QStringLiteral("bad report size '%1'").arg(parser.value(o.reportSize)));
    return device;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("boardemu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulated I/O board for the device servers."));
    parser.addHelpOption();
    const QCommandLineOption model({QStringLiteral("m"), QStringLiteral("model")},
        QStringLiteral("Model name (ondrel, norva, torvane, pelcor, dravel, sornet, quelt, brimmet, probe, probepanel) or id."),
        QStringLiteral("model"), QStringLiteral("ondrel"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("board-version")},
        QStringLiteral("Firmware version major.minor (default: the model's)."), QStringLiteral("M.m"));
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("Protocol number announced."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption serial({QStringLiteral("s"), QStringLiteral("serial")},
        QStringLiteral("Serial number text."), QStringLiteral("text"));
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("User tag text."), QStringLiteral("text"));
    const QCommandLineOption transport({QStringLiteral("t"), QStringLiteral("transport")},
        QStringLiteral("tcp, udp, serial (a pseudo-terminal the service opens as its port) or usb (a simulated HID device)."),
        QStringLiteral("kind"),
        QStringLiteral("tcp"));
    const QCommandLineOption pty(QStringLiteral("pty"),
        QStringLiteral("Serial: make PATH a link to the board's pseudo-terminal (kept when the board comes back)."),
        QStringLiteral("path"));
    const QCommandLineOption hidDir(QStringLiteral("hid-dir"),
        QStringLiteral("USB: the simulated HID folder (default: VE_TEST_HID_SIM_DIR)."), QStringLiteral("path"));
    const QCommandLineOption hidName(QStringLiteral("hid-name"),
        QStringLiteral("USB: the device's name in the folder (default: board-PID-N)."), QStringLiteral("name"));
    const QCommandLineOption vid(QStringLiteral("vid"), QStringLiteral("USB: vendor id."), QStringLiteral("id"),
        QStringLiteral("0x04d8"));
    const QCommandLineOption pid(QStringLiteral("pid"), QStringLiteral("USB: product id."), QStringLiteral("id"),
        QStringLiteral("0xf000"));
    const QCommandLineOption manufacturer(QStringLiteral("manufacturer"), QStringLiteral("USB: manufacturer string."),
        QStringLiteral("text"), QStringLiteral("Velmora"));
    const QCommandLineOption product(QStringLiteral("product"),
        QStringLiteral("USB: product string (default: Velmora and the model's name)."), QStringLiteral("text"));
    const QCommandLineOption noAttributes(QStringLiteral("no-attributes"),
        QStringLiteral("USB: the device opens but its ids and strings cannot be read."));
    const QCommandLineOption reportSize(QStringLiteral("report-size"),
        QStringLiteral("USB: bytes of every input report the board sends (default 64)."), QStringLiteral("n"),
        QStringLiteral("64"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service address."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("Service port (default 5801 tcp, 7600 udp)."), QStringLiteral("port"));
    const QCommandLineOption localPort(QStringLiteral("local-port"), QStringLiteral("UDP: the board's own port."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption resources({QStringLiteral("r"), QStringLiteral("resources")},
        QStringLiteral("Ondrel resource list as kind:count pairs, e.g. 4:3,5:2,7:1,1:1."), QStringLiteral("list"));
    const QCommandLineOption reconnect(QStringLiteral("reconnect"),
        QStringLiteral("Come back this many ms after a lost connection or a drop; -1 never."),
        QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption control(QStringLiteral("control"),
        QStringLiteral("Also take control commands on this local TCP port (0: any; the port is printed)."),
        QStringLiteral("port"));
    const QCommandLineOption noStdin(QStringLiteral("no-stdin"), QStringLiteral("Ignore standard input."));
    const QCommandLineOption fault(QStringLiteral("fault"),
        QStringLiteral("A fault from the start, as the control command takes it (repeatable), e.g. \"refuse cmd=29 after=3\"."),
        QStringLiteral("fault"));
    const QCommandLineOption badSerial(QStringLiteral("bad-serial"),
        QStringLiteral("Serial text with path characters and no NUL."));
    const QCommandLineOption send(QStringLiteral("send"),
        QStringLiteral("Send the command given after the options to a running emulator's control port, print its answer and exit."),
        QStringLiteral("port"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print every request on stderr."));
    const QCommandLineOption slave(QStringLiteral("slave"),
        QStringLiteral("A board on the RS-485 bus behind this one (repeatable): quelt@ADDRESS or brimmet@ADDRESS, "
                       "optionally :SERIAL after the address; a model id with a version (3v2.0@9) for a foreign board."),
        QStringLiteral("model@address"));
    const QCommandLineOption busTimeout(QStringLiteral("bus-timeout"),
        QStringLiteral("Milliseconds the bus master waits for a slave before it refuses a routed request."),
        QStringLiteral("ms"), QStringLiteral("5"));
    parser.addOptions({model, version, protocol, serial, tag, transport, pty, hidDir, hidName, vid, pid, manufacturer,
                       product, noAttributes, reportSize, host, port, localPort, resources, reconnect, control,
                       noStdin, fault, badSerial, send, verbose, slave, busTimeout});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("With --send: the control command."),
                                 QStringLiteral("[command...]"));
    parser.process(app);
    // With --send no board is made: the positional arguments form one command for the emulator on
    // that port, and its exit code is the program's.
    if (parser.isSet(send))
        return sendCommand(quint16(parser.value(send).toUInt()), parser.positionalArguments().join(QLatin1Char(' ')));
    // Without --send, positional arguments are refused.
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("a command is given only with --send"));

    EmulatedBoard::Options options;
    // Lowercased so model names match whatever their case.
    const QString modelText = parser.value(model).toLower();
    bool known = false;
    // The names in kModels are distinct, so at most one entry matches.
    for (const ModelName &m : kModels) {
        if (modelText == QLatin1String(m.name)) {
            options.model = m.id;
            options.major = m.major;
            known = true;
        }
    }
    // Not a known name: the text is taken as a number in base 0, and the default major comes from
    // the table entry with that id, else 1; "0x1" gives id 1 at major 4, "42" gives major 1.
    if (!known) {
        bool ok = false;
        options.model = quint16(modelText.toUInt(&ok, 0));
        if (!ok)
            fail(QStringLiteral("unknown model '%1'").arg(modelText));
        options.major = 1;
        for (const ModelName &m : kModels) {
            if (m.id == options.model)
                options.major = m.major;
        }
    }
    // "2" reads as 2.0 and "2.3" as 2.3; more than two parts, or a part that is not a number,
    // fails.
    if (parser.isSet(version)) {
        const QStringList mm = parser.value(version).split(QLatin1Char('.'));
        bool ok1 = false, ok2 = true;
        options.major = quint8(mm.value(0).toUInt(&ok1));
        options.minor = mm.size() > 1 ? quint8(mm[1].toUInt(&ok2)) : 0;
        if (!ok1 || !ok2 || mm.size() > 2)
            fail(QStringLiteral("bad version '%1'").arg(parser.value(version)));
    }
    options.protocol = quint16(parser.value(protocol).toUInt());
    if (!EmulatedBoard::parseTransport(parser.value(transport), &options.transport))
        fail(QStringLiteral("transport must be tcp, udp, serial or usb"));
    options.ptyPath = parser.value(pty);
    // The USB device is built only after the version is settled, because the device's version
    // field packs major and minor.
    if (options.transport == EmulatedBoard::Usb)
        options.usb = usbDevice(parser, {hidDir, hidName, vid, pid, manufacturer, product, noAttributes, reportSize},
                                modelText, options);
    // A literal address is used as it is; otherwise the name is resolved and its first IPv4
    // address taken, or the program stops.
    options.host = QHostAddress(parser.value(host));
    if (options.host.isNull()) {
        const QHostInfo info = QHostInfo::fromName(parser.value(host));
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                options.host = a;
                break;
            }
        }
        if (options.host.isNull())
            fail(QStringLiteral("cannot resolve '%1'").arg(parser.value(host)));
    }
    // Port 0 when not given; the ready line then shows the default port for the transport.
    options.port = quint16(parser.value(port).toUInt());
    options.localPort = quint16(parser.value(localPort).toUInt());
    options.reconnectMs = parser.value(reconnect).toInt();
    options.serial = parser.value(serial);
    options.tag = parser.value(tag);
    if (parser.isSet(resources)) {
        // Checked against the model id, so this holds whether the model was given by name or by
        // number.
        if (options.model != BoardProtocol::ModelOndrel)
            fail(QStringLiteral("--resources is for the Ondrel model"));
        QString error;
        if (!OndrelModel::parseResources(parser.value(resources), &options.resources, &error))
            fail(error);
    }

    // Every --slave is parsed and appended in the order given.
    for (const QString &text : parser.values(slave)) {
        EmulatedBoard::Options::Slave s;
        QString error;
        if (!EmulatedBoard::Options::parseSlave(text, &s, &error))
            fail(error);
        options.slaves.append(s);
    }
    bool timeoutOk = false;
    options.busTimeoutMs = parser.value(busTimeout).toInt(&timeoutOk);
    // The bus time-out must be a non-negative whole number of milliseconds.
    if (!timeoutOk || options.busTimeoutMs < 0)
        fail(QStringLiteral("bad bus time-out '%1'").arg(parser.value(busTimeout)));

    // The board is made only after every option is checked; faults and the serial setting are
    // added before start(), so they apply from the first request.
    EmulatedBoard board(options);
    BoardEngine *engine = board.engine();
    for (const QString &command : parser.values(fault)) {
        BoardFault f;
        QString error;
        // Each --fault text is split into words as a control command line would be.
        if (!BoardFault::parse(command.split(QLatin1Char(' '), Qt::SkipEmptyParts), &f, &error))
            fail(error);
        engine->addFault(f);
    }
    if (parser.isSet(badSerial))
        engine->setMaliciousSerial();
    if (parser.isSet(verbose)) {
        // Queued, so the printing runs in the main event loop whatever thread emits the signal;
        // only the first request found for the sequence number is printed.
        QObject::connect(engine, &BoardEngine::requestRecorded, &app, [engine](quint32 seq) {
            const QList<BoardRequest> r = engine->requests(seq);
            if (!r.isEmpty())
                printLines(stderr, {r.first().toText()});
        }, Qt::QueuedConnection);
    }
    // Link messages are printed on stderr with the program's prefix, also queued to the main
    // thread.
    QObject::connect(board.link(), &BoardLink::message, &app,
                     [](const QString &text) { printLines(stderr, {QStringLiteral("boardemu: ") + text}); },
                     Qt::QueuedConnection);

    BoardControl commands(&board);
    // Runs one command line; the output goes to the control client that sent it, or to stdout for
    // a line from stdin.
    auto runLine = [&](const QString &line, QTcpSocket *peer) {
        bool quit = false;
        const QStringList out = commands.execute(line, &quit);
        if (peer) {
            for (const QString &l : out)
                peer->write(l.toUtf8() + '\n');
            // Waiting up to 500 ms lets the answer reach the client before the event loop ends and
            // the socket goes away.
            if (quit)
                peer->waitForBytesWritten(500);
        } else {
            printLines(stdout, out);
        }
        if (quit)
            QCoreApplication::quit();
    };

    QTcpServer controlServer;
    if (parser.isSet(control)) {
        // Listens on localhost only; port 0 lets the system choose.
        if (!controlServer.listen(QHostAddress::LocalHost, quint16(parser.value(control).toUInt())))
            fail(QStringLiteral("control port: %1").arg(controlServer.errorString()));
        QObject::connect(&controlServer, &QTcpServer::newConnection, &app, [&] {
            // Each client is deleted when it disconnects; its input is run line by line, and a
            // partial line waits for more data.
            while (QTcpSocket *peer = controlServer.nextPendingConnection()) {
                QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &runLine] {
                    while (peer->canReadLine())
                        runLine(QString::fromUtf8(peer->readLine()), peer);
                });
            }
        });
        // serverPort() is the port actually bound, so with 0 this shows the chosen one.
        printLines(stdout, {QStringLiteral("control port %1").arg(controlServer.serverPort())});
    }

    QSocketNotifier *stdinNotifier = nullptr;
    QByteArray stdinBuffer;
    if (!parser.isSet(noStdin)) {
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // Stdin is read in raw chunks and buffered; each complete line runs as a command and an
        // unfinished last line waits for the rest.
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&] {
            char chunk[1024];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                // End of input or a read error only stops reading stdin; the board keeps running
                // until quit or a signal.
                stdinNotifier->setEnabled(false);   // end of input: keep serving the board
                return;
            }
            stdinBuffer.append(chunk, int(n));
            int nl;
            while ((nl = stdinBuffer.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(stdinBuffer.left(nl));
                // The newline is removed along with the line.
                stdinBuffer.remove(0, nl + 1);
                runLine(line, nullptr);
            }
        });
    }

    // Signal handling is set up before the board starts, so an early SIGTERM still leaves through
    // the event loop.
    quitOnSignals(&app);
    board.start();
    if (options.transport == EmulatedBoard::Usb) {
        // Waits up to 2 s for the link to come up before printing the ready line.
        board.waitUp(2000);
        printLines(stdout, {QStringLiteral("boardemu ready: %1, usb device %2")
                                .arg(engine->describe(), static_cast<UsbBoardLink *>(board.link())->devicePath())});
        const int rc = app.exec();
        // board.stop() runs after the loop ends by quit, a signal or the quit command, so a USB
        // board is unplugged.
        board.stop();
        return rc;
    }
    if (options.transport == EmulatedBoard::Serial) {
        auto *line = static_cast<SerialBoardLink *>(board.link());
        // As for USB, waits up to 2 s before printing the pseudo-terminal's path.
        board.waitUp(2000);
        printLines(stdout, {QStringLiteral("boardemu ready: %1, serial on %2").arg(engine->describe(), line->portPath())});
        const int rc = app.exec();
        board.stop();
        return rc;
    }
    // TCP and UDP print at once; a port of 0 is shown as the transport's default port.
    printLines(stdout, {QStringLiteral("boardemu ready: %1, %2 to %3:%4")
                            .arg(engine->describe(), board.link()->kind(), options.host.toString())
                            .arg(options.port ? options.port
                                              : (options.transport == EmulatedBoard::Tcp ? BoardProtocol::DefaultTcpPort
                                                                                        : BoardProtocol::DefaultUdpPort))});
    const int rc = app.exec();
    // Stops the board after the event loop ends, as for the other transports.
    board.stop();
    return rc;
}
