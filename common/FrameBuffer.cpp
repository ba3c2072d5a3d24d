/*
 * Implements FrameBuffer's out-of-line operations: little-endian header encoding and decoding,
 * cursor placement and filling. Each one refuses anything past its limit and records the refusal
 * in the failed flag.
 */
#include "common/FrameBuffer.h"

#include <cstring>

// The () value-initialises the bytes, so a new buffer is all zeros, and nothing limits reads until
// a header is read.
FrameBuffer::FrameBuffer(quint32 capacity)
    : m_data(new quint8[capacity]()), m_capacity(capacity), m_readLimit(capacity)
{
}

FrameBuffer::~FrameBuffer()
{
    delete[] m_data;
    m_data = nullptr;
}

int FrameBuffer::headerSize() const
{
    // Any other stored size yields 0, which length, reset, writeHeader and readHeader all treat as
    // no header.
    return m_headerSize == 2 || m_headerSize == 4 ? m_headerSize : 0;
}

void FrameBuffer::setHeaderSize(quint8 size) { m_headerSize = size; }

quint32 FrameBuffer::length() const
{
    switch (headerSize()) {
    case 2: return m_length16;
    case 4: return m_length32;
    default: return 0;
    }
}

bool FrameBuffer::setCursor(quint32 position)
{
    if (position > m_capacity) {
        m_failed = true;
        return false;
    }
    m_cursor = position;
    return true;
}

void FrameBuffer::reset()
{
    // Without a usable header, reset changes nothing, so failed() and the read limit stay as they
    // were.
    if (!headerSize() || quint32(headerSize()) > m_capacity)
        return;
    m_cursor = quint32(headerSize());
    m_readLimit = m_capacity;
    m_failed = false;
}

bool FrameBuffer::fill(quint8 value, quint32 count)
{
    if (!fits(count, m_capacity))
        return false;
    std::memset(m_data + m_cursor, value, count);
    m_cursor += count;
    return true;
}

bool FrameBuffer::writeHeader()
{
    const int size = headerSize();
    // The length counts the header itself; a 2-byte header cannot hold more than 0xFFFF, so a
    // longer frame is refused rather than cut.
    if (!size || m_cursor < quint32(size) || (size == 2 && m_cursor > 0xFFFF)) {
        m_failed = true;
        return false;
    }
    const quint32 length = m_cursor;
    // Byte i takes bits 8i to 8i+7: a length of 300 with a 2-byte header is stored as 0x2C, 0x01.
    for (int i = 0; i < size; ++i)
        m_data[i] = quint8(length >> (8 * i));
    if (size == 2)
        m_length16 = quint16(length);
    else
        m_length32 = length;
    return true;
}

bool FrameBuffer::readHeader()
{
    const int size = headerSize();
    m_failed = false;
    if (!size || quint32(size) > m_capacity) {
        m_failed = true;
        return false;
    }
    quint32 length = 0;
    for (int i = 0; i < size; ++i)
        length |= quint32(m_data[i]) << (8 * i);
    // With a 4-byte header and the bytes 0x10, 0, 0, 0, the frame is 16 bytes long, 12 of them
    // body; a value below 4 cannot even cover its own header.
    const bool valid = length >= quint32(size) && length <= m_capacity;
    if (size == 2)
        m_length16 = valid ? quint16(length) : 0;
    else
        m_length32 = valid ? length : 0;
    if (!valid) {
        m_readLimit = 0; // nothing of a refused frame can be read
        m_failed = true;
        return false;
    }
    m_cursor = quint32(size);
    m_readLimit = length;
    return true;
}
