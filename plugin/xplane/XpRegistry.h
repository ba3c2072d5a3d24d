#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// The record list and key map of a flight-loop manager: records get indexes
// 1, 2, 3 ... in order of creation, are never freed, moved or removed, and
// index 0 is the reserved "--none--" without a record. Ids are 16 bits wide,
// so a registry takes no new key once 65535 records exist. No lock: the owner
// guards it with its mutex.
template <typename Record>
class XpRegistry
{
public:
    static constexpr int MaxRecords = 65535;

    XpRegistry()
    {
        m_keys.insert(QByteArrayLiteral("--none--"), 0);
        m_records.append(nullptr);
    }

    // The index of a key: -1 when unknown, 0 for the reserved entry.
    int indexOf(const QByteArray &key) const { return m_keys.value(key, -1); }
    bool isFull() const { return m_lastIndex >= MaxRecords; }
    // Takes a new record under a new key; its index.
    int append(const QByteArray &key, Record *record)
    {
        const int index = int(m_records.size());
        m_lastIndex = index;
        m_keys.insert(key, index);
        m_records.append(record);
        return index;
    }
    // The record at an index from 1 to the last one, else null.
    Record *at(int index) const { return index >= 1 && index <= m_lastIndex ? m_records.at(index) : nullptr; }
    int lastIndex() const { return m_lastIndex; }
    // Every position in index order, the reserved null one first.
    const QList<Record *> &records() const { return m_records; }

private:
    QMap<QByteArray, int> m_keys;   // compared byte for byte
    QList<Record *> m_records;      // by index
    int m_lastIndex = 0;
};
