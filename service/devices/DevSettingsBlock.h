#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>

// One settings block of a board whatever its size: the bytes as the driver
// last read them, or as a window's save left them; zeros, and not known,
// until one of them came. A save replaces the bytes
// (through the board's jobs) and marks the block; the driver's next steps
// write it back (DevDriver::writeBack) and, while it is marked, a read from
// the board leaves the saved bytes alone (DevDriver::readSettings).
class DevSettingsBytes
{
public:
    DevSettingsBytes(const DevSettingsBytes &) = delete;
    DevSettingsBytes &operator=(const DevSettingsBytes &) = delete;

    int size() const { return m_size; }
    const quint8 *constData() const { return m_bytes; }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(m_bytes), m_size); }
    // The given bytes, cut or padded with zeros to the block's size, marked
    // to be written back.
    void replace(const QByteArray &block)
    {
        std::memset(m_bytes, 0, size_t(m_size));
        std::memcpy(m_bytes, block.constData(), size_t(std::min<qsizetype>(m_size, block.size())));
        known = true;
        changed = true;
        refusals = 0;
    }
    // The bytes the board gave (size() of them), unless a save waits to be written.
    void takeRead(const char *bytes)
    {
        if (!changed)
            std::memcpy(m_bytes, bytes, size_t(m_size));
        known = true;
    }

    bool known = false;     // the board's bytes or a save: never the zeros it was made with
    bool changed = false;   // saved, not yet taken by the board
    quint8 refusals = 0;    // writes of the saved bytes that failed (refused or unanswered)

protected:
    DevSettingsBytes(quint8 *bytes, int size) : m_bytes(bytes), m_size(size) {}
    ~DevSettingsBytes() = default;

private:
    quint8 *m_bytes;
    int m_size;
};

template <int N> struct DevSettingsBlock final : DevSettingsBytes
{
    static constexpr int Size = N;

    DevSettingsBlock() : DevSettingsBytes(bytes, N) {}

    quint8 bytes[N] = {};
};
