/*
 * Builds the Dravel unit model once. It has 26 variable names, each the "var:dravel.u1." prefix
 * plus a Controls entry, in Controls order. It also holds the report writes resolved from the 24
 * Rows and the same writes reordered for the window, keys before knobs. The names are also given
 * as an array of C string pointers for the evaluator.
 */
#include "service/boards/avionics/DravelTables.h"

#include <algorithm>

namespace DevDravel_v1_00 {

using Bezel::ControlRow;
using Bezel::Op;

namespace {

// "power.push" and "activate.push" are handles no report bit writes.
const char *const Controls[] = {
    "power.push", "activate.push", "com_swap.push", "com_volume.encoder", "com_volume.push", "nav_swap.push",
    "nav_volume.encoder", "nav_volume.push", "com_nav.toggle.push", "com_nav.coarse.encoder",
    "com_nav.fine.encoder", "cdi.push", "obs.push", "msg.event", "fpl.push", "vnav.push", "proc.push",
    "zoom_in.push", "zoom_out.push", "direct_to.push", "menu.push", "clear.event", "enter.push", "cursor.push",
    "cursor.group.encoder", "cursor.page.encoder"};

// The report, in the order its writes go out; the last field is the window's number.
const ControlRow Rows[] = {
    {0, 0, Op::Press, "com_swap.push", 0},
    {3, 0, Op::Step, "com_volume.encoder", 0},
    {0, 1, Op::Press, "com_volume.push", 1},
    {0, 2, Op::Press, "nav_swap.push", 2},
    {4, 0, Op::Step, "nav_volume.encoder", 1},
    {0, 3, Op::Press, "nav_volume.push", 3},
    {0, 5, Op::Press, "cdi.push", 5},
    {0, 6, Op::Press, "obs.push", 6},
    {0, 7, Op::PressRelease, "msg.event", 7},
    {1, 0, Op::Press, "fpl.push", 8},
    {1, 1, Op::Press, "vnav.push", 9},
    {1, 2, Op::Press, "proc.push", 10},
    {1, 3, Op::Press, "zoom_out.push", 11},
    {1, 4, Op::Press, "zoom_in.push", 12},
    {1, 5, Op::Press, "direct_to.push", 13},
    {1, 6, Op::Press, "menu.push", 14},
    {1, 7, Op::PressRelease, "clear.event", 15},
    {2, 0, Op::Press, "enter.push", 16},
    {0, 4, Op::Press, "com_nav.toggle.push", 4},
    {5, 0, Op::Step, "com_nav.coarse.encoder", 2},
    {6, 0, Op::Step, "com_nav.fine.encoder", 3},
    {2, 1, Op::Press, "cursor.push", 17},
    {7, 0, Op::Step, "cursor.group.encoder", 4},
    {8, 0, Op::Step, "cursor.page.encoder", 5},
};

Bezel::UnitModel makeModel()
{
    Bezel::UnitModel m;
    m.reportSize = ReportSize;
    for (const char *c : Controls)
        m.names.push_back(QByteArray("var:dravel.u1.") + c);
    // Rows name controls without the prefix, so the prefix goes along with the full names.
    m.writes = Bezel::resolve(Rows, int(std::size(Rows)), m.names, "var:dravel.u1.");
    // The window hears of the keys by number, then of the knobs.
    m.events = m.writes;
    // The order is by (is knob, window number). com_nav.toggle.push (key 4) comes after enter.push
    // in Rows but sorts between keys 3 and 5, and knob 0 follows key 17. A stable sort keeps the
    // Rows order for equal pairs.
    std::stable_sort(m.events.begin(), m.events.end(), [](const Bezel::Control &a, const Bezel::Control &b) {
        return std::make_pair(Bezel::isKnob(a.op), a.event) < std::make_pair(Bezel::isKnob(b.op), b.event);
    });
    m.knobEventOnChange = true;
    return m;
}

} // namespace

const Bezel::UnitModel &unitModel()
{
    // A function-local static is built once, on first use, and its initialisation is thread-safe
    // under C++11.
    static const Bezel::UnitModel model = makeModel();
    return model;
}

const char *const *variableNameArray()
{
    // The pointers point into the names of the static model, which stays constant and lives to
    // program end, so the array stays valid.
    static const std::vector<const char *> array = Bezel::pointersTo(unitModel().names);
    return array.data();
}

} // namespace DevDravel_v1_00
