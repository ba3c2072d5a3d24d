#pragma once

#include <QByteArray>
#include <QWidget>

#include <array>

class QLineEdit;
class QSpinBox;

namespace Ui {
class WidgetEthLocal;
}

// The page of a board's own Ethernet settings (its 28-byte local block). It
// knows nothing of boards: the board window fills it through the setters on
// onRefresh and reads it back through the getters on onSave. Setters and
// getters take the block's fields: one byte, or 4 bytes of an address first
// octet first, or the 6 MAC bytes; a null pointer is ignored.
class WidgetEthLocal : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetEthLocal(QWidget *parent = nullptr);
    ~WidgetEthLocal() override;

    void setModuleEnabled(quint8 value);
    void setDhcp(quint8 value);
    void setMac(const quint8 *mac);
    void setIp(const quint8 *ip);
    void setMask(const quint8 *mask);
    void setGateway(const quint8 *gateway);
    void setDnsPri(const quint8 *dns);
    void setDnsSec(const quint8 *dns);

    void getModuleEnabled(quint8 *out) const;
    void getDhcp(quint8 *out) const;
    // The MAC is display only: the 6 bytes stay as they are.
    void getMac(quint8 *out) const;
    void getIp(quint8 *out) const;
    void getMask(quint8 *out) const;
    void getGateway(quint8 *out) const;
    void getDnsPri(quint8 *out) const;
    void getDnsSec(quint8 *out) const;

    // The whole block, through the setters or getters in block order; the
    // MAC bytes of a stored block stay as the board reported them. False,
    // with nothing shown or changed, for a block that is not 28 bytes.
    bool showBlock(const QByteArray &block);
    bool storeBlock(QByteArray &block) const;

signals:
    void onRefresh();
    void onSave();

private slots:
    void on_btnEthLocalRefresh_clicked();
    void on_btnEthLocalSave_clicked();

private:
    enum Address { Ip, Mask, Gateway, DnsPri, DnsSec, AddressCount };
    void setAddress(Address address, const quint8 *bytes);
    void getAddress(Address address, quint8 *out) const;

    Ui::WidgetEthLocal *m_ui;
    std::array<QLineEdit *, 6> m_mac{};
    std::array<std::array<QSpinBox *, 4>, AddressCount> m_fields{};
};
