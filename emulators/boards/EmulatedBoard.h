#pragma once

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardLink.h"
#include "emulators/boards/UsbBoardLink.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

// One emulated board: the engine (with its model) and one front end running on a
// thread of its own, so that a test may block on its own sockets meanwhile.
class EmulatedBoard : public QObject
{
    Q_OBJECT
public:
    enum Transport { Tcp, Udp, Serial, Usb };

    struct Options
    {
        quint16 model = 5;
        quint8 major = 1;
        quint8 minor = 0;
        quint16 protocol = 1;
        Transport transport = Tcp;
        QHostAddress host = QHostAddress::LocalHost;
        quint16 port = 0;           // 0: the transport's default
        quint16 localPort = 0;      // UDP: the board's own port; 0: any
        int reconnectMs = -1;       // negative: a dropped board stays away
        QString ptyPath;            // serial: a link to the board's pty; empty: its own name
        UsbBoardLink::Device usb;   // usb: the simulated HID device; an empty name gets one
        QString serial;
        QString tag;
        QByteArray resources;       // Ondrel: the 56-byte resource list; empty: default

        // Boards on the RS-485 bus behind this one, each at its own address.
        struct Slave
        {
            quint8 address = 1;
            quint16 model = 3;
            quint8 major = 1;
            quint8 minor = 0;
            QString serial;         // empty: one of its own
            QString tag;
        };
        QList<Slave> slaves;
        int busTimeoutMs = 5;       // the master's wait for a slave that does not answer
        // "quelt@17", "brimmet@254:SERIAL"; false with a message for anything else.
        static bool parseSlave(const QString &text, Slave *slave, QString *error);
    };

    explicit EmulatedBoard(const Options &options, QObject *parent = nullptr);
    ~EmulatedBoard() override;

    BoardEngine *engine() const { return m_engine.get(); }
    // A slave of the bus by its address, whether plugged or not; null when none.
    BoardEngine *slaveEngine(quint8 address) const { return m_slaves.value(address).get(); }
    QList<quint8> slaveAddresses() const { return m_slaves.keys(); }
    // A slave leaves the bus (its address goes unanswered) or joins it again.
    bool unplugSlave(quint8 address);
    bool plugSlave(quint8 address);
    BoardLink *link() const { return m_link; }
    const Options &options() const { return m_options; }

    void start();
    void stop();
    // Runs on the board's thread.
    void announce();
    void drop();

    bool waitUp(int timeoutMs, int count = 1) const;

    static bool parseTransport(const QString &text, Transport *transport);

private:
    Options m_options;
    std::unique_ptr<BoardEngine> m_engine;
    QMap<quint8, std::shared_ptr<BoardEngine>> m_slaves;
    BoardLink *m_link = nullptr;
    QThread m_thread;
    bool m_started = false;
};
