/*
 * Defines the Sornet bezel's 14 variables under "var:sornet.". It maps report bytes and bits to
 * them for both writes and events, and builds the model once on first use.
 */
#include "service/boards/avionics/SornetTables.h"

namespace DevSornet_v1_00 {

using Bezel::ControlRow;
using Bezel::Op;

namespace {

// Array position is the variable handle; this order differs from Rows.
const char *const Controls[] = {
    "u1.volume.encoder", "u1.volume.push", "u1.home.event", "u1.direct_to.push", "u1.knob_large.encoder",
    "u1.knob_small.encoder", "u1.knob.push", "u2.volume.encoder", "u2.volume.push", "u2.home.event",
    "u2.direct_to.push", "u2.knob_large.encoder", "u2.knob_small.encoder", "u2.knob.push"};

// Byte 0 holds eight keys, with u1 on bits 0-3 and u2 on bits 4-7. Bytes 1-6 hold knob steps.
const ControlRow Rows[] = {
    {0, 0, Op::Press, "u1.volume.push", 0},
    {0, 1, Op::PressRelease, "u1.home.event", 1},
    {0, 2, Op::Press, "u1.direct_to.push", 2},
    {0, 3, Op::Press, "u1.knob.push", 3},
    {1, 0, Op::Step, "u1.volume.encoder", 0},
    {2, 0, Op::Step, "u1.knob_large.encoder", 1},
    {3, 0, Op::Step, "u1.knob_small.encoder", 2},
    {0, 4, Op::Press, "u2.volume.push", 4},
    {0, 5, Op::PressRelease, "u2.home.event", 5},
    {0, 6, Op::Press, "u2.direct_to.push", 6},
    {0, 7, Op::Press, "u2.knob.push", 7},
    {4, 0, Op::Step, "u2.volume.encoder", 3},
    {5, 0, Op::Step, "u2.knob_large.encoder", 4},
    {6, 0, Op::Step, "u2.knob_small.encoder", 5},
};

Bezel::UnitModel makeModel()
{
    Bezel::UnitModel m;
    m.reportSize = ReportSize;
    for (const char *c : Controls)
        m.names.push_back(QByteArray("var:sornet.") + c);
    m.writes = Bezel::resolve(Rows, int(std::size(Rows)), m.names, "var:sornet.");
    // Window events use the same rows as writes, so event numbers come from the same table.
    m.events = m.writes;
    m.knobEventOnChange = false;
    return m;
}

} // namespace

const Bezel::UnitModel &unitModel()
{
    static const Bezel::UnitModel model = makeModel();
    return model;
}

const char *const *variableNameArray()
{
    static const std::vector<const char *> array = Bezel::pointersTo(unitModel().names);
    return array.data();
}

void fillOutput(quint8 *frame)
{
    frame[0] = 0;
    // The same two bytes are sent whatever the variables hold.
    frame[1] = 0x01;
}

} // namespace DevSornet_v1_00
