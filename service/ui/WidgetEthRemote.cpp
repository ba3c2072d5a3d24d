/*
 * Shows and edits the board's remote endpoint block: a mode combo box, four address spin boxes
 * found by name, and a port spin box. The combo box's index change is connected by name to a slot
 * that overwrites the port with the mode's default, which is why showBlock() sets the mode before
 * the port. The port is kept little-endian at an offset that portOffset() derives from the block's
 * size.
 */
#include "service/ui/WidgetEthRemote.h"

#include "service/ui/BoardSettingsBlocks.h"

#include "ui_WidgetEthRemote.h"

#include <QtEndian>

namespace {

// The port each mode item puts in the field; 0 is below the field's range.
constexpr int modeDefaultPorts[] = {0, 5801, 7600};

} // namespace

WidgetEthRemote::WidgetEthRemote(QWidget *parent) : QWidget(parent), m_ui(new Ui::WidgetEthRemote)
{
    m_ui->setupUi(this);
    for (int i = 0; i < int(m_ip.size()); ++i)
        m_ip[i] = findChild<QSpinBox *>(QString::asprintf("edEthRemoteIp%02d", i + 1));
    const quint8 zeros[4] = {};
    setMode(0);
    setIp(zeros);
    setPort(0);
}

WidgetEthRemote::~WidgetEthRemote()
{
    delete m_ui;
}

void WidgetEthRemote::setMode(quint8 mode)
{
    // A mode of 3 or more selects index -1; the change slot ignores -1, so the port keeps its
    // value.
    m_ui->cbEthRemoteMode->setCurrentIndex(mode < m_ui->cbEthRemoteMode->count() ? int(mode) : -1);
}

void WidgetEthRemote::setIp(const quint8 *ip)
{
    if (!ip)
        return;
    for (int i = 0; i < 4; ++i)
        m_ip[i]->setValue(ip[i]);
}

void WidgetEthRemote::setPort(quint16 port)
{
    m_ui->edEthRemotePort->setValue(port); // held within 1 to 65535 by the field
}

void WidgetEthRemote::getMode(quint8 *out) const
{
    const int index = m_ui->cbEthRemoteMode->currentIndex();
    // Nothing is written when no item is selected, so an unknown mode byte stays in the block.
    if (out && index >= 0)
        *out = quint8(index);
}

void WidgetEthRemote::getIp(quint8 *out) const
{
    if (!out)
        return;
    for (int i = 0; i < 4; ++i)
        out[i] = quint8(m_ip[i]->value());
}

void WidgetEthRemote::getPort(quint16 *out) const
{
    if (out)
        *out = quint16(m_ui->edEthRemotePort->value());
}

bool WidgetEthRemote::showBlock(const QByteArray &block)
{
    const int port = EthRemoteBlock::portOffset(block.size());
    if (port < 0)
        return false;
    const auto *b = reinterpret_cast<const quint8 *>(block.constData());
    setMode(b[EthRemoteBlock::Mode]);
    setIp(b + EthRemoteBlock::Ip);
    // The block's port is set after the mode, so it replaces the default the mode just put in:
    // bytes A9 16 show as 5801.
    setPort(qFromLittleEndian<quint16>(b + port));
    return true;
}

bool WidgetEthRemote::storeBlock(QByteArray &block) const
{
    const int port = EthRemoteBlock::portOffset(block.size());
    if (port < 0)
        return false;
    auto *b = reinterpret_cast<quint8 *>(block.data());
    quint16 value = 0;
    getMode(b + EthRemoteBlock::Mode);
    getIp(b + EthRemoteBlock::Ip);
    getPort(&value);
    // 5801 is stored as A9 then 16, low byte first.
    qToLittleEndian(value, b + port);
    return true;
}

void WidgetEthRemote::on_cbEthRemoteMode_currentIndexChanged(int index)
{
    // Only indexes with an entry in modeDefaultPorts change the port; -1 leaves it alone.
    if (index >= 0 && index < int(std::size(modeDefaultPorts)))
        m_ui->edEthRemotePort->setValue(modeDefaultPorts[index]);
}

void WidgetEthRemote::on_btnEthRemoteRefresh_clicked()
{
    emit onRefresh();
}

void WidgetEthRemote::on_btnEthRemoteSave_clicked()
{
    emit onSave();
}
