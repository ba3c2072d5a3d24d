#include "service/boards/radio_gauges/Brimmet.h"

namespace DevBrimmet_v1_00 {

namespace {

const DevScriptKind Script = {
    GaugeKindScript, "brimmet", false, "Brimmet V1.00 - Script", "brimmet_init",
    {"brimmet_exec", nullptr, nullptr, nullptr, nullptr}, 500,
    "\n"
    "local prop = MathProportional()\n"
    "local var = VarNode(\"insert.variable.here\")\n"
    "\n"
    "-- Initializations\n"
    "function brimmet_init()\n"
    "  prop:append(   0,   0)\n"
    "  prop:append( 250, 100)\n"
    "  prop:append( 500, 200)\n"
    "  prop:append( 750, 300)\n"
    "  prop:append(1000, 400)\n"
    "end\n"
    "\n"
    "-- Process brimmet output\n"
    "function brimmet_exec()\n"
    "  local led1 = 1\n"
    "  local led2 = 1\n"
    "\n"
    "return var:getValue(), prop:calc( var:getValue() ), led1, led2\n"
    "end",
};

const DevChannelEval::Kind Kinds[] = {GaugeEval::scriptKind(&Script)};
const DevChannelEval::Model Layout = {Kinds, 1, "Brimmet V1.00 - Device Events"};

// Frame: the shaft's u16 at 0, lamps in bits 2 and 3 of byte 3 (on for any
// non-zero lamp result); byte 2 and the rest go back as the board reported them.
const GaugeShape Shape = {
    "Brimmet V1.00", Eval::FrameSize,
    {{0, 4, 0}, {0, 0, 0}}, 1,
    3, 2, 3, false,
};

const GaugeDriver::Model Board = {"Brimmet v1.00", "Brimmet", Eval::FrameSize};

} // namespace

Eval::Eval(QObject *parent) : GaugeEval(Layout, Shape, parent)
{
}

const DevScriptKind &Eval::scriptKind()
{
    return Script;
}

Driver::Driver(TreeNode *node, const PackInfo *identity, QObject *parent)
    : GaugeModelDriver(node, identity, Board, parent)
{
}

void Driver::registerModel()
{
    registerAs(BoardModelBrimmet, Board);
}

} // namespace DevBrimmet_v1_00
