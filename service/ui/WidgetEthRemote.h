#pragma once

#include <QByteArray>
#include <QWidget>

#include <array>

class QSpinBox;

namespace Ui {
class WidgetEthRemote;
}

// The page of the endpoint a board reaches out to (its 7- or 8-byte remote
// block): the mode (off, TCP, UDP), an IPv4 address and a port. Choosing a
// mode puts its default port in the field (5801 TCP, 7600 UDP, 0 off, which
// the field's range shows as 1), so a window sets the mode before the port.
class WidgetEthRemote : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetEthRemote(QWidget *parent = nullptr);
    ~WidgetEthRemote() override;

    // A mode with no item (above 2) selects none; the port stays.
    void setMode(quint8 mode);
    void setIp(const quint8 *ip);
    void setPort(quint16 port);

    // With no item selected (a mode above 2 from the board) the byte stays.
    void getMode(quint8 *out) const;
    void getIp(quint8 *out) const;
    void getPort(quint16 *out) const;

    // The whole block, 7 or 8 bytes: mode, then address, then port; the pad
    // byte of the 8-byte form stays as read. False, with nothing shown or
    // changed, for any other size.
    bool showBlock(const QByteArray &block);
    bool storeBlock(QByteArray &block) const;

signals:
    void onRefresh();
    void onSave();

public slots:
    void on_cbEthRemoteMode_currentIndexChanged(int index);

private slots:
    void on_btnEthRemoteRefresh_clicked();
    void on_btnEthRemoteSave_clicked();

private:
    Ui::WidgetEthRemote *m_ui;
    std::array<QSpinBox *, 4> m_ip{};
};
