/*
 * Supplies the tables of the two-shaft gauge model and hands them to the generic gauge classes:
 * the gauge script kind with its default Lua template, a one-kind evaluator layout, the frame
 * shape and the board model. Eval and Driver only pass these tables to GaugeEval and
 * GaugeModelDriver. registerModel files the board table under the model id.
 */
#include "service/boards/radio_gauges/Quelt.h"

namespace DevQuelt_v1_00 {

namespace {

// The order of the exec names matters, since the Shape's shaft rows refer to them by index: index
// 0, quelt_inner_exec, must return four results (value, position, two lamps), and index 1,
// quelt_outer_exec, must return two. The template's init fills both proportional tables with the
// same five points.
const DevScriptKind Script = {
    GaugeKindScript, "quelt", false, "Quelt V1.00 - Script", "quelt_init",
    {"quelt_inner_exec", "quelt_outer_exec", nullptr, nullptr, nullptr}, 500,
    "\n"
    "local prop_inn = MathProportional()\n"
    "local var_inn = VarNode(\"insert.variable.here\")\n"
    "\n"
    "local prop_out = MathProportional()\n"
    "local var_out = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function quelt_init()\n"
    "  prop_inn:append(   0,   0)\n"
    "  prop_inn:append( 250, 100)\n"
    "  prop_inn:append( 500, 200)\n"
    "  prop_inn:append( 750, 300)\n"
    "  prop_inn:append(1000, 400)\n"
    "\n"
    "  prop_out:append(   0,   0)\n"
    "  prop_out:append( 250, 100)\n"
    "  prop_out:append( 500, 200)\n"
    "  prop_out:append( 750, 300)\n"
    "  prop_out:append(1000, 400)\n"
    "end\n"
    "\n"
    "-- Process queltoutput\n"
    "function quelt_inner_exec()\n"
    "  local led1 = 1\n"
    "  local led2 = 1\n"
    "\n"
    "  return var_inn:getValue(), prop_inn:calc( var_inn:getValue() ), led1, led2\n"
    "end\n"
    "\n"
    "function quelt_outer_exec()\n"
    "  return var_out:getValue(), prop_out:calc( var_out:getValue() )\n"
    "end",
};

// One kind row built from the script, so Layout's kind count of 1 matches the array.
const DevChannelEval::Kind Kinds[] = {GaugeEval::scriptKind(&Script)};
const DevChannelEval::Model Layout = {Kinds, 1, "Quelt V1.00 - Device Events"};

// Frame: outer u16 at 0, inner u16 at 2, lamps in bits 4 and 5 of byte 6 (the
// lowest bit of each lamp result); the rest goes back as the board reported it.
const GaugeShape Shape = {
    "Quelt V1.00", Eval::FrameSize,
    {{0, 4, 2}, {1, 2, 0}}, 2,
    6, 4, 5, true,
};

// Shares Eval::FrameSize with Shape, so the frame the evaluator patches has the same size the
// board model gives.
const GaugeDriver::Model Board = {"Quelt v1.00", "Quelt", Eval::FrameSize};

} // namespace

// Layout and Shape are namespace-scope constants, so they outlive every evaluator, as GaugeEval
// requires.
Eval::Eval(QObject *parent) : GaugeEval(Layout, Shape, parent)
{
}

const DevScriptKind &Eval::scriptKind()
{
    // The same static row the evaluator was built from, so the window's template and the
    // evaluator's script kind cannot differ.
    return Script;
}

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : GaugeModelDriver(node, identity, Board, parent)
{
}

void Driver::registerModel()
{
    // Registers under BoardModelQuelt the same Board table the Driver constructor passes to its
    // base.
    registerAs(BoardModelQuelt, Board);
}

} // namespace DevQuelt_v1_00
