#pragma once

#include <QtGlobal>

#include <cstring>

// One frame of the variable protocol: a little-endian length header (4 bytes,
// or 2), then fields written or read in order at a cursor. Every operation is
// bounded: one that would cross the capacity (or, for reads, the end of the
// frame taken by readHeader) copies nothing, leaves the cursor, returns false
// and sets failed(). The flag stays set until a new frame starts (reset or
// readHeader), so a caller tests it once per frame.
class FrameBuffer
{
public:
    explicit FrameBuffer(quint32 capacity);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    quint8 *data() { return m_data; }
    const quint8 *data() const { return m_data; }
    quint32 capacity() const { return m_capacity; }

    // 2 or 4; 0 for any other size, which disables the header operations.
    int headerSize() const;
    void setHeaderSize(quint8 size);
    // The frame length last taken from or stored into the header; 0 before any.
    quint32 length() const;

    quint32 cursor() const { return m_cursor; }
    bool setCursor(quint32 position);

    // Cursor := header size, the start of a new frame's body; lifts the
    // end-of-frame limit a previous readHeader set and clears failed().
    void reset();
    // Inline, with reserve: the variable server calls them for every item of a
    // request, mostly for one to eight bytes.
    bool write(const void *source, quint32 count)
    {
        if (!fits(count, m_capacity) || (count && !source)) {
            m_failed = true;
            return false;
        }
        if (count)
            std::memcpy(m_data + m_cursor, source, count);
        m_cursor += count;
        return true;
    }
    bool read(void *destination, quint32 count)
    {
        if (!fits(count, m_readLimit) || (count && !destination)) {
            m_failed = true;
            return false;
        }
        if (count)
            std::memcpy(destination, m_data + m_cursor, count);
        m_cursor += count;
        return true;
    }
    // Writes `count` copies of `value` at the cursor.
    bool fill(quint8 value, quint32 count);
    // The `count` bytes at the cursor, in place, the cursor moved past them;
    // null when they do not lie inside the buffer (or the frame being read).
    quint8 *reserve(quint32 count)
    {
        if (!fits(count, m_readLimit))
            return nullptr;
        quint8 *const place = m_data + m_cursor;
        m_cursor += count;
        return place;
    }

    // Frame length := cursor; stored into the header and length().
    bool writeHeader();
    // length() := the stored header; cursor just behind it. A stored length
    // below the header size or above the capacity is refused (failed() set,
    // length() 0, cursor unchanged, no read succeeds until reset). Reads after it stop at the frame's end.
    bool readHeader();

    bool failed() const { return m_failed; }
    void clearFailed() { m_failed = false; }

private:
    bool fits(quint32 count, quint32 limit)
    {
        // Written so that no sum can wrap.
        if (m_cursor <= limit && count <= limit - m_cursor)
            return true;
        m_failed = true;
        return false;
    }

    quint8 *m_data = nullptr;
    quint32 m_capacity = 0;
    quint32 m_cursor = 0;
    quint32 m_readLimit = 0;  // end of the frame being read, else the capacity
    quint16 m_length16 = 0;
    quint32 m_length32 = 0;
    quint8 m_headerSize = 4;
    bool m_failed = false;
};
