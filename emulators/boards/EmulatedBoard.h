#pragma once

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardLink.h"
#include "emulators/boards/UsbBoardLink.h"

#include <QHostAddress>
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
    };

    explicit EmulatedBoard(const Options &options, QObject *parent = nullptr);
    ~EmulatedBoard() override;

    BoardEngine *engine() const { return m_engine.get(); }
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
    BoardLink *m_link = nullptr;
    QThread m_thread;
    bool m_started = false;
};
