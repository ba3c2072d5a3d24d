#pragma once

#include "emulators/boards/BoardLink.h"

#include <QByteArray>
#include <QHash>

class QSocketNotifier;

// The board as a simulated USB HID device (platform/HidSimWire.h): a device
// folder with its attributes and a report socket, which the service's HID
// layer enumerates, opens and exchanges 64-byte reports on. Each output report
// is one request; each reply goes back as one input report padded to the
// report size. drop() unplugs the board, announce() plugs it in again.
class UsbBoardLink : public BoardLink
{
    Q_OBJECT
public:
    struct Device
    {
        QString folder;             // the simulated HID folder
        QString name;               // the device folder's name in it
        quint16 vendorId = 0x04D8;
        quint16 productId = 0xF000;
        quint16 version = 0x0100;
        QString manufacturer;
        QString product;
        bool attributes = true;     // false: the device opens, its attributes cannot be read
        int reportSize = 64;        // input reports sent, without the id byte
    };

    UsbBoardLink(BoardEngine *engine, const Device &device, int reconnectMs, QObject *parent = nullptr);
    ~UsbBoardLink() override;

    QString kind() const override { return QStringLiteral("usb"); }
    // The device's path as the host sees it. Any thread.
    QString devicePath() const;

public slots:
    void start() override;
    void stop() override;
    // Plugs the board in again when it is unplugged.
    void announce() override;
    // Unplugs the board; it comes back after the reconnect time unless that is negative.
    void drop() override;

private:
    bool plug();
    void unplug();
    bool clearStaleDevice(const QString &path);
    void onConnection();
    void onReport(int fd);
    void closeConnection(int fd);
    void sendReport(int fd, const QByteArray &reply, int copies = 1);

    Device m_device;
    int m_reconnectMs;
    bool m_stopped = false;
    int m_listener = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    QHash<int, QSocketNotifier *> m_connections;
    QTimer *m_retry = nullptr;
    int m_unplugs = 0;
};
