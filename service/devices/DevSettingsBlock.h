#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>

// One settings block of a board as its driver last read it. A window's save
// replaces it (through the board's jobs) and marks it; the driver's next cycle
// writes it back once (DevDriver::writeBack).
template <int N> struct DevSettingsBlock
{
    static constexpr int Size = N;

    quint8 bytes[N] = {};
    bool changed = false;

    char *data() { return reinterpret_cast<char *>(bytes); }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(bytes), N); }
    // The given bytes, cut or padded with zeros to the block's size, marked
    // to be written back.
    void replace(const QByteArray &block)
    {
        std::memset(bytes, 0, size_t(N));
        std::memcpy(bytes, block.constData(), size_t(std::min<qsizetype>(N, block.size())));
        changed = true;
    }
};
