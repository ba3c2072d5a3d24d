#pragma once

#include "service/devices/DevClock.h"
#include "service/scripting/LuaEngine.h"

#include <QList>
#include <QtGlobal>

#include <memory>

// The control kinds every scripted board shares; a model numbers its own kinds
// after these.
enum DevControlKind : qint32 {
    DevKindNone = 0,
    DevKindAnalog = 1,
    DevKindInput = 2,
    DevKindEncoder = 3,
    DevKindOutput = 4,
};

// An input's change in the current pass.
enum DevInputEvent : quint8 { DevEventNone = 0, DevEventDown = 1, DevEventPress = 2, DevEventUp = 3 };

// What every channel record begins with. The record owns its engine; the
// engine lives and runs on the board's thread only. `exec` holds the
// references of the kind's cycle functions in the order of its table row.
struct DevChannel
{
    static constexpr int MaxCycleFunctions = 5;

    DevChannel(qint32 k, quint16 i, quint8 b, quint8 p) : kind(quint32(k)), index(i), bank(b), port(p) {}
    virtual ~DevChannel() = default;
    DevChannel(const DevChannel &) = delete;
    DevChannel &operator=(const DevChannel &) = delete;

    quint32 kind;
    quint16 index;
    quint8 bank;
    quint8 port;
    std::unique_ptr<LuaEngine> engine;
    qint32 initRef = 0;
    qint32 exec[MaxCycleFunctions] = {};
    DevTimer timer;
};

struct DevAnalogChannel : DevChannel
{
    DevAnalogChannel(quint16 i, quint8, quint8) : DevChannel(DevKindAnalog, i, quint8(i), 0) {}
    quint16 prevRead = 0;
    quint16 read = 0;
    double prevWrite = 0;
    double write = 0;
};

// exec: input_event_down, _press, _up, _on, _off.
struct DevInputChannel : DevChannel
{
    DevInputChannel(quint16 i, quint8 b, quint8 p) : DevChannel(DevKindInput, i, b, p) {}
    quint8 event = DevEventNone;
    quint8 prevState = 0;
    quint8 state = 0;
    double write = 0;
};

struct DevEncoderChannel : DevChannel
{
    DevEncoderChannel(quint16 i, quint8, quint8) : DevChannel(DevKindEncoder, i, quint8(i), 0) {}
    quint8 type = 1;
    qint32 read = 0;
    qint32 write = 0;
};

struct DevOutputChannel : DevChannel
{
    DevOutputChannel(quint16 i, quint8 b, quint8 p) : DevChannel(DevKindOutput, i, b, p) {}
    quint8 prevState = 0;
    quint8 state = 0;
};

// The channels of one kind seen as their own record type.
template <typename C> class DevChannelList
{
public:
    using Iterator = QList<DevChannel *>::const_iterator;

    class iterator
    {
    public:
        explicit iterator(Iterator at) : m_at(at) {}
        C *operator*() const { return static_cast<C *>(*m_at); }
        iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const iterator &other) const { return m_at != other.m_at; }

    private:
        Iterator m_at;
    };

    explicit DevChannelList(const QList<DevChannel *> &list) : m_list(list) {}
    C *operator[](qsizetype i) const { return static_cast<C *>(m_list.at(i)); }
    C *at(qsizetype i) const { return static_cast<C *>(m_list.at(i)); }
    qsizetype size() const { return m_list.size(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    iterator begin() const { return iterator(m_list.cbegin()); }
    iterator end() const { return iterator(m_list.cend()); }

private:
    const QList<DevChannel *> &m_list;
};
