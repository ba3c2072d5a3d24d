#include "plugin/simconnect/FsUniversalInstructor.h"

#include <QtEndian>

#include <iterator>

namespace {

struct InstructorRecord
{
    quint16 id;
    int start;  // in the block of records
    int size;
};

// Date and time, position, weather, fuel, payload, simulation: one block in catalogue order.
constexpr InstructorRecord Records[] = {
    {794, 0, 17}, {795, 17, 43}, {796, 60, 102}, {797, 162, 206}, {798, 368, 6}, {799, 374, 12},
};
static_assert(Records[5].start + Records[5].size == FsUniversalInstructor::RecordsSize);

// The push-back byte a client writes, as FSUIPC's push-back code.
constexpr quint32 PushBackCodes[] = {3, 1, 0, 2};

const InstructorRecord *recordOf(quint16 id)
{
    for (const InstructorRecord &record : Records)
        if (record.id == id)
            return &record;
    return nullptr;
}

} // namespace

FsUniversalInstructor::FsUniversalInstructor() : TranslationGroup(FirstId, LastId, {}) {}

FsUniversalInstructor::~FsUniversalInstructor()
{
    m_fsuipc.close();
}

const quint8 *FsUniversalInstructor::read(quint16 id)
{
    if (id == FirstId)
        return m_state;
    if (id == PushBackId)
        return &m_pushBack;
    const InstructorRecord *record = recordOf(id);
    return record ? m_records + record->start : nullptr;
}

bool FsUniversalInstructor::write(quint16 id, const quint8 *value)
{
    if (id == PushBackId) {
        m_pushBack = value[0];
        pushBack(m_pushBack);
        return true;
    }
    return recordOf(id) != nullptr;
}

// Without FSUIPC the byte is only stored: opening fails and nothing is sent, silently.
void FsUniversalInstructor::pushBack(quint8 command)
{
    m_fsuipc.open();
    if (command >= std::size(PushBackCodes))
        return;
    quint8 code[4];
    qToLittleEndian<quint32>(PushBackCodes[command], code);
    if (m_fsuipc.write(PushBackOffset, sizeof code, code))
        m_fsuipc.process();
}
