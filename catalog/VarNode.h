#pragma once

#include "catalog/IVarNode.h"
#include "catalog/VarTypes.h"

struct VarRecord;

// The one handle of a registered name, or an inert handle (no record) whose
// getters return 0 and whose setters do nothing. Every operation holds the
// registry's value lock for its whole check-and-copy.
class VarNode : public IVarNode
{
public:
    explicit VarNode(VarRecord *record = nullptr) : m_record(record) {}

    VarRecord *record() const { return m_record; }

    qint8 getInt8() override;
    qint16 getInt16() override;
    qint32 getInt32() override;
    qint64 getInt64() override;
    quint8 getUInt8() override;
    quint16 getUInt16() override;
    quint32 getUInt32() override;
    quint64 getUInt64() override;
    float getFloat() override;
    double getDouble() override;
    double getValue() override;
    QString getString() override;
    bool getData(void *destination, quint16 &length) override;

    void setInt8(qint8 value) override;
    void setInt16(qint16 value) override;
    void setInt32(qint32 value) override;
    void setInt64(qint64 value) override;
    void setUInt8(quint8 value) override;
    void setUInt16(quint16 value) override;
    void setUInt32(quint32 value) override;
    void setUInt64(quint64 value) override;
    void setFloat(float value) override;
    void setDouble(double value) override;
    void setString(const QString &text) override;
    bool setData(const void *source, quint16 &length) override;
    void setValue(double value) override;

    void appendInt8(qint8 delta) override;
    void appendInt16(qint16 delta) override;
    void appendInt32(qint32 delta) override;
    void appendInt64(qint64 delta) override;
    void appendUInt8(quint8 delta) override;
    void appendUInt16(quint16 delta) override;
    void appendUInt32(quint32 delta) override;
    void appendUInt64(quint64 delta) override;
    void appendFloat(float delta) override;
    void appendDouble(double delta) override;
    void appendValue(double delta) override;

    // The operations below expect the value lock to be held; the link uses them
    // to apply writes that waited for a registration.

    // A fixed-width value (the width of `type`) set or added into the write buffer.
    static bool storeLocked(VarRecord &record, VarType type, const void *value, bool delta);
    static bool storeValueLocked(VarRecord &record, double value, bool delta);
    static bool storeTextLocked(VarRecord &record, const QByteArray &utf8);
    static bool storeDataLocked(VarRecord &record, const void *source, quint16 length);
    // Adds `delta` to `target` in the width of `type`, wrapping like the type.
    static void addInPlace(VarType type, quint8 *target, const quint8 *delta);

private:
    template <typename T> T get(VarType type);
    template <typename T> void set(VarType type, T value, bool delta);
    void keepEarly(int kind, const QByteArray &bytes, bool delta);
    bool awaitsRegistration() const;

    VarRecord *m_record;
};
