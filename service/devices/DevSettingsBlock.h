#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>

// A settings block whatever its size, as the driver's accessors reach it
// (DevDriver::ethLocalBlock and the others).
class DevSettingsBytes
{
public:
    virtual QByteArray toByteArray() const = 0;
    virtual void replace(const QByteArray &block) = 0;

protected:
    ~DevSettingsBytes() = default;
};

// One settings block of a board as its driver last read it. A window's save
// replaces it (through the board's jobs) and marks it; the driver's next cycle
// writes it back once (DevDriver::writeBack).
template <int N> struct DevSettingsBlock final : DevSettingsBytes
{
    static constexpr int Size = N;

    quint8 bytes[N] = {};
    bool changed = false;

    char *data() { return reinterpret_cast<char *>(bytes); }
    QByteArray toByteArray() const override { return QByteArray(reinterpret_cast<const char *>(bytes), N); }
    // The given bytes, cut or padded with zeros to the block's size, marked
    // to be written back.
    void replace(const QByteArray &block) override
    {
        std::memset(bytes, 0, size_t(N));
        std::memcpy(bytes, block.constData(), size_t(std::min<qsizetype>(N, block.size())));
        changed = true;
    }
};
