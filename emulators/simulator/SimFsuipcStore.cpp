/*
 * Holds the simulated offset space as one byte array and serves requests against it. exchange
 * first parses and checks every record of a request, then applies reads and writes in order, so a
 * rejected request changes nothing and a read sees earlier writes of the same request. control is
 * the text interface for setting and reading bytes, switching on or off, reading the exchange log
 * and arming a fault that takeFault hands out once.
 */
#include "emulators/simulator/SimFsuipcStore.h"

#include "platform/FsuipcWire.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// Lines kept in the exchange log; past this the oldest is dropped.
constexpr int kMaxLog = 10000;

struct Transfer {
    quint8 kind;
    quint16 offset;
    quint32 size;
    const char *bytes;  // a write's bytes inside the request
};

// The request's records, each inside the payload, the offset space and the area.
bool parse(const QByteArray &request, std::vector<Transfer> &out)
{
    const char *p = request.constData();
    qsizetype left = request.size();
    quint32 area = 0;
    while (left > 0) {
        if (left < qsizetype(FsuipcWire::kRecordHead))
            return false;
        // The record head holds the kind in byte 0, a little-endian 16-bit offset at byte 2 and a
        // 32-bit size at byte 4; only a write is followed by its data bytes.
        Transfer t{quint8(p[0]), qFromLittleEndian<quint16>(p + 2), qFromLittleEndian<quint32>(p + 4), nullptr};
        p += FsuipcWire::kRecordHead;
        left -= FsuipcWire::kRecordHead;
        // The area test subtracts instead of adding, so the running total cannot overflow; area
        // stays at most kAreaSize because each addition is checked first.
        if ((t.kind != FsuipcWire::kRead && t.kind != FsuipcWire::kWrite) || !FsuipcWire::insideStore(t.offset, t.size)
            || FsuipcWire::areaCost(t.size) > FsuipcWire::kAreaSize - area)
            return false;
        area += FsuipcWire::areaCost(t.size);
        if (t.kind == FsuipcWire::kWrite) {
            if (qsizetype(t.size) > left)
                return false;
            t.bytes = p;
            p += t.size;
            left -= qsizetype(t.size);
        }
        out.push_back(t);
    }
    return true;
}

bool parseOffset(QString word, quint32 &offset)
{
    // Takes hex with or without 0x, so "0x0238" and "238" both give 0x238, and the offset must lie
    // inside the store.
    if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        word = word.mid(2);
    bool ok = false;
    offset = word.toUInt(&ok, 16);
    return ok && offset < FsuipcWire::kStoreSize;
}

// Four upper-case hex digits, zero-padded: 0x23 gives "0023".
QString hex4(quint32 offset) { return QStringLiteral("%1").arg(offset, 4, 16, QLatin1Char('0')).toUpper(); }

} // namespace

SimFsuipcStore::SimFsuipcStore() : m_bytes(int(FsuipcWire::kStoreSize), '\0') {}

bool SimFsuipcStore::exchange(const QByteArray &request, QByteArray &answer)
{
    std::vector<Transfer> transfers;
    if (!parse(request, transfers))
        return false;
    // The answer is the kDone byte followed by each read's bytes in record order.
    answer = QByteArray(1, char(FsuipcWire::kDone));
    QStringList items;
    for (const Transfer &t : transfers) {
        if (t.kind == FsuipcWire::kRead) {
            answer.append(m_bytes.constData() + t.offset, qsizetype(t.size));
            items << QStringLiteral("read %1 %2").arg(hex4(t.offset)).arg(t.size);
        } else {
            std::memcpy(m_bytes.data() + t.offset, t.bytes, t.size);
            // Written bytes are logged in lower-case hex, for example "write 0238 0a0b".
            items << QStringLiteral("write %1 %2").arg(hex4(t.offset),
                                                       QString::fromLatin1(QByteArray(t.bytes, t.size).toHex()));
        }
    }
    m_log << items.join(QLatin1String("; "));
    if (m_log.size() > kMaxLog)
        m_log.removeFirst();
    return true;
}

SimFsuipcStore::Fault SimFsuipcStore::takeFault()
{
    // Reading clears the fault, so an armed fault is handed out once.
    const Fault f = m_fault;
    m_fault = Fault::None;
    return f;
}

QString SimFsuipcStore::statusLine() const
{
    return QStringLiteral("fsuipc %1, %2 links").arg(m_enabled ? QStringLiteral("on") : QStringLiteral("off")).arg(m_links);
}

bool SimFsuipcStore::control(const QStringList &w, QString &out)
{
    static const QRegularExpression hexBytes(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    const QString sub = w.value(0);
    quint32 offset = 0;
    bool sized = false;
    // Parsed before the subcommand is known; only get uses it.
    const quint32 size = w.value(2).toUInt(&sized);
    // "set 0x100 0A0B" writes two bytes at 0x100; an empty or odd-length hex string fails the
    // pattern.
    if (sub == QLatin1String("set") && w.size() == 3 && parseOffset(w[1], offset)) {
        if (!hexBytes.match(w[2]).hasMatch()) {
            out = QStringLiteral("bytes must be hexadecimal pairs");
            return false;
        }
        const QByteArray bytes = QByteArray::fromHex(w[2].toLatin1());
        if (!FsuipcWire::insideStore(offset, quint32(bytes.size()))) {
            out = QStringLiteral("bytes run past the offset space");
            return false;
        }
        std::memcpy(m_bytes.data() + offset, bytes.constData(), size_t(bytes.size()));
    } else if (sub == QLatin1String("get") && w.size() == 3 && parseOffset(w[1], offset) && sized
               && FsuipcWire::insideStore(offset, size)) {
        out = QString::fromLatin1(m_bytes.mid(int(offset), int(size)).toHex());
    } else if ((sub == QLatin1String("on") || sub == QLatin1String("off")) && w.size() == 1) {
        m_enabled = sub == QLatin1String("on");
    } else if (sub == QLatin1String("log") && w.size() <= 2) {
        out = m_log.join(QLatin1Char('\n'));
        // The log is returned before it is emptied.
        if (w.value(1) == QLatin1String("--clear"))
            m_log.clear();
    } else if (sub == QLatin1String("fault") && w.size() == 2) {
        static const QStringList names = {QStringLiteral("off"), QStringLiteral("short"), QStringLiteral("drop"),
                                          QStringLiteral("oversize")};
        // The position in this list is cast to Fault, so the list must follow the enum's order.
        const int index = names.indexOf(w[1]);
        if (index < 0) {
            out = QStringLiteral("faults: short, drop, oversize, off");
            return false;
        }
        m_fault = Fault(index);
    } else {
        out = QStringLiteral("usage: fsuipc set OFFSET HEX | get OFFSET SIZE | on | off | log [--clear] | "
                             "fault short|drop|oversize|off");
        return false;
    }
    return true;
}
