/*
 * Keeps one packed status block and publishes it as the data of a registered variable. registerVar
 * must come first, because it gets the handle; until then tick, setRate and ping do nothing. tick
 * counts work cycles and publishes about once a second, carrying the cycles since the last publish
 * and the last cycle's length.
 */
#include "service/core/MonitorProbe.h"

#include "catalog/VarClient.h"
#include "catalog/VarNode.h"

#include <QDateTime>

#include <cstring>

MonitorProbe::MonitorProbe()
{
    std::memset(&m_block, 0, sizeof m_block);
}

MonitorProbe::~MonitorProbe()
{
    // The block is only marked closed here; the destructor itself does not publish it.
    m_block.state = 4;
}

void MonitorProbe::registerVar(quint8 kind, quint8 subKind, const QString &maker, const QString &model,
                               const QString &version, const QString &info, const QString &data)
{
    QByteArray text;
    for (const QString *field : {&maker, &model, &version, &info, &data})
        text += field->toUtf8() + '|';
    m_handle = VarClient::instance()->getVarNode(QByteArray("mon:reg;" + text).constData(), false);
    std::memset(m_block.name, 0, sizeof m_block.name);
    // At most 63 bytes are copied, so the cleared last byte stays a closing NUL. For example, a
    // 100-byte text keeps its first 63 bytes.
    std::memcpy(m_block.name, text.constData(), size_t(qMin<qsizetype>(text.size(), sizeof m_block.name - 1)));
    m_block.kind = kind;
    m_block.state = 1;
    m_block.subKind = subKind;
    m_cycleTimer.start();
    m_publishTimer.start();
    if (m_handle) {
        m_block.stamp = quint64(QDateTime::currentMSecsSinceEpoch());
        publish();
        m_block.count = 0;
    }
}

void MonitorProbe::publish()
{
    quint16 length = sizeof m_block;
    m_handle->setData(&m_block, length);
}

void MonitorProbe::tick(bool force)
{
    if (!m_handle)
        return;
    // Clamped so that a pause longer than 65535 ms does not wrap the 16-bit field.
    m_lastCycle = quint16(qMin<qint64>(m_cycleTimer.restart(), 65535));
    m_cycles += 1;
    if (m_publishTimer.elapsed() > 1000 || force) {
        m_block.count = m_cycles;
        m_block.period = m_lastCycle;
        m_block.stamp = quint64(QDateTime::currentMSecsSinceEpoch());
        publish();
        m_cycles = 0;
        m_publishTimer.restart();
    }
}

void MonitorProbe::setRate(quint16 rate)
{
    if (!m_handle)
        return;
    m_block.period = m_lastCycle;
    m_block.count = rate;
    // With rate 50 the period becomes 1000 / 50 = 20 ms. A zero rate keeps the last cycle's length
    // and avoids dividing by zero.
    if (rate != 0)
        m_block.period = quint16(1000 / rate);
    m_block.stamp = quint64(QDateTime::currentMSecsSinceEpoch());
    publish();
}

void MonitorProbe::ping()
{
    if (!m_handle)
        return;
    m_block.stamp = quint64(QDateTime::currentMSecsSinceEpoch());
    publish();
    m_block.count = 0;
}

void MonitorProbe::setState(quint8 state)
{
    m_block.state = state;
    // Any state other than 1 clears the counts and sizes. Nothing is published here; the next
    // tick, setRate or ping carries the change.
    if (state != 1) {
        m_block.count = 0;
        m_block.period = 0;
        m_block.txSize = 0;
        m_block.rxSize = 0;
    }
}
