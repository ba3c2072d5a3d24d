#pragma once

#include "emulators/boards/BoardLink.h"

#include <QByteArray>
#include <QMutex>

class QSocketNotifier;
class QTimer;

// The board at the far end of a serial line: a pseudo-terminal whose other end
// the service opens as its port. A write is acknowledged (0x06) after its header,
// before its payload. The link path, when given, is a symbolic link to the port
// that stays the same when the board comes back on a new pseudo-terminal.
class SerialBoardLink : public BoardLink
{
    Q_OBJECT
public:
    SerialBoardLink(BoardEngine *engine, const QString &linkPath, int reconnectMs, QObject *parent = nullptr);
    ~SerialBoardLink() override;

    QString kind() const override { return QStringLiteral("serial"); }
    // The port the service opens: the link path, or the terminal's own name. Any thread.
    QString portPath() const;

public slots:
    void start() override;
    void stop() override;
    // Hangs up: the service's end of the line sees the board gone.
    void drop() override;

private:
    bool openLine();
    void closeLine();
    void onReadable();
    void takeBytes();
    void send(const QByteArray &bytes);

    QString m_linkPath;
    int m_reconnectMs;
    bool m_stopped = false;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
    QByteArray m_buffer;
    QByteArray m_header;        // a write's header, acknowledged, waiting for its payload
    mutable QMutex m_nameLock;
    QString m_portPath;
};
