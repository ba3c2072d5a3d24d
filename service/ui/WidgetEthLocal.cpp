/*
 * Shows and edits the board's local Ethernet block. The constructor finds the MAC line edits and
 * the four spin boxes of each address by their form names, disables the MAC and fills everything
 * with zeros. showBlock() spreads a block's bytes over the widgets through the setters, and
 * storeBlock() collects them back through the getters at the same offsets. The two buttons only
 * emit signals for the board window to act on.
 */
#include "service/ui/WidgetEthLocal.h"

#include "service/ui/BoardSettingsBlocks.h"

#include "ui_WidgetEthLocal.h"

namespace {

// The fields of each address, in the order of WidgetEthLocal::Address.
const char *const addressFields[] = {"edEthLocalIp%02d", "edEthLocalMask%02d", "edEthLocalGateway%02d",
                                     "edEthLocalDnsPri%02d", "edEthLocalDnsSec%02d"};

} // namespace

WidgetEthLocal::WidgetEthLocal(QWidget *parent) : QWidget(parent), m_ui(new Ui::WidgetEthLocal)
{
    m_ui->setupUi(this);
    // The MAC edits are named edEthLocalMac01 to edEthLocalMac06, one per byte; they are disabled
    // because getMac never reads them back.
    for (int i = 0; i < int(m_mac.size()); ++i) {
        m_mac[i] = findChild<QLineEdit *>(QString::asprintf("edEthLocalMac%02d", i + 1));
        m_mac[i]->setEnabled(false);
    }
    // Each field name comes from addressFields with a two-digit number, so octet 2 of Mask is
    // edEthLocalMask02.
    for (int a = 0; a < AddressCount; ++a)
        for (int i = 0; i < 4; ++i)
            m_fields[a][i] = findChild<QSpinBox *>(QString::asprintf(addressFields[a], i + 1));

    // One zero array serves both the MAC and the five addresses: the MAC setter reads its MacSize
    // bytes and each address setter reads four.
    const quint8 zeros[EthLocalBlock::MacSize] = {};
    setModuleEnabled(0);
    setDhcp(0);
    setMac(zeros);
    for (int a = 0; a < AddressCount; ++a)
        setAddress(Address(a), zeros);
}

WidgetEthLocal::~WidgetEthLocal()
{
    delete m_ui;
}

void WidgetEthLocal::setModuleEnabled(quint8 value)
{
    m_ui->cbEthLocalEnabled->setChecked(value != 0);
}

void WidgetEthLocal::setDhcp(quint8 value)
{
    m_ui->cbEthLocalDhcp->setChecked(value != 0);
}

void WidgetEthLocal::setMac(const quint8 *mac)
{
    if (!mac)
        return;
    for (int i = 0; i < int(m_mac.size()); ++i)
        m_mac[i]->setText(QString::asprintf("0x%02x", mac[i]));
}

void WidgetEthLocal::setAddress(Address address, const quint8 *bytes)
{
    if (!bytes)
        return;
    for (int i = 0; i < 4; ++i)
        m_fields[address][i]->setValue(bytes[i]);
}

void WidgetEthLocal::getAddress(Address address, quint8 *out) const
{
    if (!out)
        return;
    for (int i = 0; i < 4; ++i)
        out[i] = quint8(m_fields[address][i]->value());
}

void WidgetEthLocal::setIp(const quint8 *ip) { setAddress(Ip, ip); }
void WidgetEthLocal::setMask(const quint8 *mask) { setAddress(Mask, mask); }
void WidgetEthLocal::setGateway(const quint8 *gateway) { setAddress(Gateway, gateway); }
void WidgetEthLocal::setDnsPri(const quint8 *dns) { setAddress(DnsPri, dns); }
void WidgetEthLocal::setDnsSec(const quint8 *dns) { setAddress(DnsSec, dns); }

void WidgetEthLocal::getModuleEnabled(quint8 *out) const
{
    // Any non-zero byte shows as checked, but a checked box always stores 1.
    if (out)
        *out = m_ui->cbEthLocalEnabled->isChecked() ? 1 : 0;
}

void WidgetEthLocal::getDhcp(quint8 *out) const
{
    if (out)
        *out = m_ui->cbEthLocalDhcp->isChecked() ? 1 : 0;
}

void WidgetEthLocal::getMac(quint8 *) const {}
void WidgetEthLocal::getIp(quint8 *out) const { getAddress(Ip, out); }
void WidgetEthLocal::getMask(quint8 *out) const { getAddress(Mask, out); }
void WidgetEthLocal::getGateway(quint8 *out) const { getAddress(Gateway, out); }
void WidgetEthLocal::getDnsPri(quint8 *out) const { getAddress(DnsPri, out); }
void WidgetEthLocal::getDnsSec(quint8 *out) const { getAddress(DnsSec, out); }

bool WidgetEthLocal::showBlock(const QByteArray &block)
{
    if (block.size() != EthLocalBlock::Size)
        return false;
    // The offsets into the block come from EthLocalBlock; the size check above makes the block
    // exactly EthLocalBlock::Size bytes.
    const auto *b = reinterpret_cast<const quint8 *>(block.constData());
    setModuleEnabled(b[EthLocalBlock::Enabled]);
    setDhcp(b[EthLocalBlock::Dhcp]);
    setMac(b + EthLocalBlock::Mac);
    setIp(b + EthLocalBlock::Ip);
    setMask(b + EthLocalBlock::Mask);
    setGateway(b + EthLocalBlock::Gateway);
    setDnsPri(b + EthLocalBlock::DnsPri);
    setDnsSec(b + EthLocalBlock::DnsSec);
    return true;
}

bool WidgetEthLocal::storeBlock(QByteArray &block) const
{
    if (block.size() != EthLocalBlock::Size)
        return false;
    auto *b = reinterpret_cast<quint8 *>(block.data());
    getModuleEnabled(b + EthLocalBlock::Enabled);
    getDhcp(b + EthLocalBlock::Dhcp);
    // getMac writes nothing, so the MAC bytes keep what the block held before.
    getMac(b + EthLocalBlock::Mac);
    getIp(b + EthLocalBlock::Ip);
    getMask(b + EthLocalBlock::Mask);
    getGateway(b + EthLocalBlock::Gateway);
    getDnsPri(b + EthLocalBlock::DnsPri);
    getDnsSec(b + EthLocalBlock::DnsSec);
    return true;
}

void WidgetEthLocal::on_btnEthLocalRefresh_clicked()
{
    // Only emitted; whatever reads the board and fills the page is connected to this signal.
    emit onRefresh();
}

void WidgetEthLocal::on_btnEthLocalSave_clicked()
{
    emit onSave();
}
