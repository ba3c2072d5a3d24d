#pragma once

#include "platform/FsuipcClient.h"
#include "plugin/simconnect/TranslationGroup.h"

// The instructor records of the catalogue (ids 793 to 800). In these builds
// the records stay zero and only the push-back command does something: it is
// sent to FSUIPC through the group's own client.
class FsUniversalInstructor : public TranslationGroup
{
public:
    static constexpr quint16 FirstId = 793;
    static constexpr quint16 LastId = 800;
    static constexpr quint16 PushBackId = 800;
    static constexpr quint32 PushBackOffset = 0x31F4;
    static constexpr int StateSize = 48;
    static constexpr int RecordsSize = 386;

    FsUniversalInstructor();
    ~FsUniversalInstructor() override;

    const quint8 *read(quint16 id) override;
    // True for ids 794 to 800; only the push-back byte is kept.
    bool write(quint16 id, const quint8 *value) override;

private:
    void pushBack(quint8 command);

    FsuipcClient m_fsuipc;
    quint8 m_state[StateSize] = {};
    quint8 m_records[RecordsSize] = {};
    quint8 m_pushBack = 0;
};
