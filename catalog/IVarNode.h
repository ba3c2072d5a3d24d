/*
 * Declares the abstract handle through which callers read, write and add to one registry variable.
 * Each family of operations covers the same eight integer widths plus float and double, and adds a
 * width-free double form; reads also offer text and raw bytes.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// A handle on one variable of the registry. Modules loaded at run time call it
// through the table of virtual operations, so the order below must never change.
class IVarNode
{
public:
    // Stays first: deleting through this interface needs it to be virtual, and its place is part
    // of the fixed table.
    virtual ~IVarNode() = default;

    virtual qint8 getInt8() = 0;
    virtual qint16 getInt16() = 0;
    virtual qint32 getInt32() = 0;
    virtual qint64 getInt64() = 0;
    virtual quint8 getUInt8() = 0;
    virtual quint16 getUInt16() = 0;
    virtual quint32 getUInt32() = 0;
    virtual quint64 getUInt64() = 0;
    virtual float getFloat() = 0;
    virtual double getDouble() = 0;
    virtual double getValue() = 0;
    virtual QString getString() = 0;
    // The length is a non-const reference, so an implementation may both read it and change it.
    virtual bool getData(void *destination, quint16 &length) = 0;

    virtual void setInt8(qint8 value) = 0;
    virtual void setInt16(qint16 value) = 0;
    virtual void setInt32(qint32 value) = 0;
    virtual void setInt64(qint64 value) = 0;
    virtual void setUInt8(quint8 value) = 0;
    virtual void setUInt16(quint16 value) = 0;
    virtual void setUInt32(quint32 value) = 0;
    virtual void setUInt64(quint64 value) = 0;
    virtual void setFloat(float value) = 0;
    virtual void setDouble(double value) = 0;
    virtual void setString(const QString &text) = 0;
    virtual bool setData(const void *source, quint16 &length) = 0;
    // setValue comes after setData, while getValue comes before getString and getData; making the
    // two families match would move slots that loaded modules already call.
    virtual void setValue(double value) = 0;

    virtual void appendInt8(qint8 delta) = 0;
    virtual void appendInt16(qint16 delta) = 0;
    virtual void appendInt32(qint32 delta) = 0;
    virtual void appendInt64(qint64 delta) = 0;
    virtual void appendUInt8(quint8 delta) = 0;
    virtual void appendUInt16(quint16 delta) = 0;
    virtual void appendUInt32(quint32 delta) = 0;
    virtual void appendUInt64(quint64 delta) = 0;
    virtual void appendFloat(float delta) = 0;
    virtual void appendDouble(double delta) = 0;
    virtual void appendValue(double delta) = 0;
};
