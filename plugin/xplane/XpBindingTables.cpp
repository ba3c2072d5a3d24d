// The catalogue's bindings to X-Plane, as data: one table per catalogue group
// (units with identical bindings share one table and differ in their command
// prefix). A row names one id or a range of ids bound alike.
#include "plugin/xplane/XpBinding.h"

#include "catalog/VarCatalog.h"
#include "plugin/core/CatalogIdentity.h"
#include "plugin/xplane/XpInstructorRecords.h"

namespace {

using R = XpRead;
using W = XpWrite;

// Any written value runs the command once; there is no read.
constexpr XpBinding once(quint16 id, const char *command)
{
    return {.id = id, .write = W::Once, .command = command};
}
// Only the byte 1 runs the command; other bytes are taken and do nothing.
constexpr XpBinding press(quint16 id, const char *command)
{
    return {.id = id, .write = W::Press, .command = command};
}
// The byte 1 begins the command and 3 ends it, for keys held down.
constexpr XpBinding held(quint16 id, const char *command)
{
    return {.id = id, .write = W::Held, .command = command};
}
// Without a down command: the up one with its final "_up" made "_down".
constexpr XpBinding steps(quint16 id, const char *up, const char *down = nullptr)
{
    // Rows needing a flag-chosen second pair (FlagSteps) are written out in full, as they also
    // fill command3 and command4.
    return {.id = id, .write = W::Steps, .command = up, .command2 = down};
}
// Taken, nothing happens; no value.
constexpr XpBinding accept(quint16 id, quint16 last = 0)
{
    // No read kind, so a read answers null; accept(308, 310) covers the three ids 308, 309 and
    // 310.
    return {.id = id, .write = W::Accept, .last = last};
}
constexpr XpBinding dial(quint16 id, XpWrite kind)
{
    // For the heading, course and altitude kinds, which the dataref manager carries out with no
    // names from the row.
    return {.id = id, .write = kind};
}
// Reads 0 and refuses writes.
constexpr XpBinding zero(quint16 id, quint16 last = 0)
{
    // The constant's arg is 0, so the cell stays as the constructor zeroed it; writes stay
    // Refused.
    return {.id = id, .read = R::Constant, .last = last};
}
// Reads 0 and takes writes without effect.
constexpr XpBinding idle(quint16 id, quint16 last = 0)
{
    // As zero, but writes are taken and do nothing.
    return {.id = id, .read = R::Constant, .write = W::Accept, .last = last};
}
constexpr XpBinding constant(quint16 id, int value)
{
    // The value goes into the cell once, at construction, in the catalogue type: constant(673, 1)
    // reads 1 as an integer or 1.0 in a float cell.
    return {.id = id, .read = R::Constant, .arg = value};
}
// Reads back what the last write stored; nothing reaches X-Plane.
constexpr XpBinding latched(quint16 id, quint16 last = 0)
{
    // The write copies the value bytes into the cell and the read answers them; no dataref or
    // command is touched.
    return {.id = id, .read = R::Stored, .write = W::Store, .last = last};
}
constexpr XpBinding readFloat(quint16 id, const char *dataRef, float scale = 1)
{
    // scale defaults to 1; readFloat(755, Barometer, InHgToMillibar) multiplies on each read.
    return {.id = id, .read = R::Float, .dataRef = dataRef, .scale = scale};
}
constexpr XpBinding readElement(quint16 id, const char *dataRef, int index, float scale = 1, quint16 last = 0)
{
    // Every id of a range reads the same element: readElement(389, ..., 0, 1, 390) makes 389 and
    // 390 both read element 0.
    return {.id = id, .read = R::Float, .dataRef = dataRef, .dataType = XplmTypeFloatArray, .index = index,
            .scale = scale, .last = last};
}
constexpr XpBinding readInt(quint16 id, XpRead kind, const char *dataRef, int arg = 0)
{
    // kind chooses the transform; arg matters to IntEquals: readInt(331, IntEquals, AutopilotMode,
    // 2) reads 1 only while the mode is 2.
    return {.id = id, .read = kind, .dataRef = dataRef, .dataType = XplmTypeInt, .arg = arg};
}
constexpr XpBinding copy(quint16 id, const char *dataRef)
{
    // The int dataref's low bytes, as many as the catalogue cell holds.
    return readInt(id, R::IntCopy, dataRef);
}
constexpr XpBinding toggle(quint16 id, const char *dataRef)
{
    // Write only: its read kind is None, so a read answers null, and a paired copy row gives the
    // lamp.
    return {.id = id, .write = W::Toggle, .dataRef = dataRef, .dataType = XplmTypeInt};
}
constexpr XpBinding axis(quint16 id, const char *dataRef, float minimum, float maximum, XpOverride takes = NoOverride)
{
    // Reads the dataref back as a float and writes clamped values; a non-zero takes names the
    // override taken on the first write.
    return {.id = id, .read = R::Float, .write = W::Axis, .dataRef = dataRef, .minimum = minimum, .maximum = maximum,
            .arg = takes};
}
constexpr XpBinding elementAxis(quint16 id, const char *dataRef, int index, float minimum, float maximum)
{
    // An element of a float array, with no override taken.
    return {.id = id, .read = R::Float, .write = W::Axis, .dataRef = dataRef, .dataType = XplmTypeFloatArray,
            .index = index, .minimum = minimum, .maximum = maximum};
}

// ---- VarBase ------------------------------------------------------------------------------------

constexpr XpBinding VarBaseGeneral[] = {
    {.id = 1, .read = R::Text, .text = CatalogIdentity::Name},
    constant(2, CatalogIdentity::Version),
    {.id = 3, .read = R::Text, .text = CatalogIdentity::Date},
    {.id = 4, .read = R::Text, .text = CatalogIdentity::Signature},
    {.id = 5, .read = R::Clock, .arg = ClockHour},
    {.id = 6, .read = R::Clock, .arg = ClockMinute},
    {.id = 7, .read = R::Clock, .arg = ClockSecond},
    {.id = 8, .read = R::Clock, .arg = ClockYear},
    {.id = 9, .read = R::Clock, .arg = ClockMonth},
    {.id = 10, .read = R::Clock, .arg = ClockDay},
    {.id = 11, .read = R::Clock, .arg = ClockDayOfWeek},
};

// One loop-back value of each type; the snapshot request does nothing here.
constexpr XpBinding VarBaseDummy[] = {
    latched(12, 23),
    accept(24),
};

// ---- Dravel and Sornet ---------------------------------------------------------------------------

// Dravel units, by offset; commands after "sim/GPS/g430n<unit>_".
constexpr XpBinding DravelUnit[] = {
    once(0, "com_ff"),
    steps(1, "cvol_up", "cvol_dn"),
    once(2, "cvol"),
    once(3, "nav_ff"),
    steps(4, "vvol_up", "vvol_dn"),
    once(5, "vvol"),
    once(6, "nav_com_tog"),
    steps(7, "coarse_up", "coarse_down"),
    steps(8, "fine_up", "fine_down"),
    once(9, "cdi"),
    once(10, "obs"),
    held(11, "msg"),
    once(12, "fpl"),
    once(13, "vnav"),
    once(14, "proc"),
    accept(15),
    once(16, "zoom_in"),
    once(17, "zoom_out"),
    once(18, "direct"),
    once(19, "menu"),
    held(20, "clr"),
    once(21, "ent"),
    once(22, "cursor"),
    steps(23, "chapter_up", "chapter_dn"),
    steps(24, "page_up", "page_dn"),
};

// Sornet units, by offset; commands "RXP/GTN/<key>_<unit>".
constexpr XpBinding SornetUnit[] = {
    steps(0, "VOL_CW", "VOL_CCW"),
    once(1, "VOL_PUSH"),
    held(2, "HOME"),
    once(3, "DTO"),
    steps(4, "FMS_INNER_CW", "FMS_INNER_CCW"),
    steps(5, "FMS_OUTER_CW", "FMS_OUTER_CCW"),
    once(6, "FMS_PUSH"),
};

// ---- Pelcor ---------------------------------------------------------------------------------------

// Pelcor display units, by offset; commands after "sim/GPS/pelcorn<unit>_".
constexpr XpBinding PelcorUnit[] = {
    steps(0, "nvol_up", "nvol_dn"),
    once(1, "nvol"),
    once(2, "nav_ff"),
    steps(3, "nav_outer_up", "nav_outer_down"),
    steps(4, "nav_inner_up", "nav_inner_down"),
    once(5, "nav12"),
    dial(6, W::HeadingSteps),
    dial(7, W::HeadingSync),
    once(8, "ap"),
    once(9, "sim/systems/yaw_damper_toggle"),
    once(10, "hdg"),
    once(11, "nav"),
    once(12, "apr"),
    once(13, "vs"),
    once(14, "flc"),
    once(15, "fd"),
    once(16, "alt"),
    once(17, "vnv"),
    once(18, "bc"),
    once(19, "nose_up"),
    once(20, "nose_down"),
    steps(21, "alt_outer_up", "alt_outer_down"),
    steps(22, "alt_inner_up", "alt_inner_down"),
    once(23, "softkey1"),
    once(24, "softkey2"),
    once(25, "softkey3"),
    once(26, "softkey4"),
    once(27, "softkey5"),
    once(28, "softkey6"),
    once(29, "softkey7"),
    once(30, "softkey8"),
    once(31, "softkey9"),
    once(32, "softkey10"),
    once(33, "softkey11"),
    once(34, "softkey12"),
    steps(35, "cvol_up", "cvol_dn"),
    once(36, "cvol"),
    press(37, "com_ff"),
    steps(38, "com_outer_up", "com_outer_down"),
    steps(39, "com_inner_up", "com_inner_down"),
    once(40, "com12"),
    steps(41, "baro_up", "baro_down"),
    dial(42, W::CourseSteps),
    dial(43, W::CourseSync),
    once(44, "pan_up"),
    once(45, "pan_down"),
    once(46, "pan_left"),
    once(47, "pan_right"),
    once(48, "pan_push"),
    steps(49, "range_up", "range_down"),
    once(50, "direct"),
    once(51, "fpl"),
    press(52, "clr"),
    once(53, "menu"),
    once(54, "proc"),
    once(55, "ent"),
    steps(56, "fms_outer_up", "fms_outer_down"),
    steps(57, "fms_inner_up", "fms_inner_down"),
    once(58, "cursor"),
};

// Rows 267 and 269 light when this selection equals 6 and 7 respectively.
constexpr const char *AudioComSelection = "sim/cockpit2/radios/actuators/audio_com_selection";

// Keys at even ids, their lamps at the next; keys without an X-Plane command take the write.
constexpr XpBinding PelcorAudio[] = {
    once(266, "sim/audio_panel/transmit_audio_com1"),
    readInt(267, R::IntEquals, AudioComSelection, 6),
    once(268, "sim/audio_panel/transmit_audio_com2"),
    readInt(269, R::IntEquals, AudioComSelection, 7),
    accept(270), zero(271),
    accept(272), zero(273),
    accept(274), zero(275),
    once(276, "sim/audio_panel/monitor_audio_mkr"),
    copy(277, "sim/cockpit2/radios/actuators/audio_marker_enabled"),
    once(278, "sim/audio_panel/monitor_audio_dme"),
    copy(279, "sim/cockpit2/radios/actuators/audio_dme_enabled"),
    once(280, "sim/audio_panel/select_audio_adf1"),
    copy(281, "sim/cockpit2/radios/actuators/audio_selection_adf1"),
    accept(282), zero(283),
    accept(284), zero(285),
    accept(286), zero(287),
    once(288, "sim/audio_panel/monitor_audio_com1"),
    copy(289, "sim/cockpit2/radios/actuators/audio_selection_com1"),
    once(290, "sim/audio_panel/monitor_audio_com2"),
    copy(291, "sim/cockpit2/radios/actuators/audio_selection_com2"),
    accept(292), zero(293),
    accept(294), zero(295),
    accept(296), zero(297),
    accept(298), zero(299),
    once(300, "sim/audio_panel/select_audio_nav1"),
    copy(301, "sim/cockpit2/radios/actuators/audio_selection_nav1"),
    once(302, "sim/audio_panel/select_audio_nav2"),
    copy(303, "sim/cockpit2/radios/actuators/audio_selection_nav2"),
    accept(304), zero(305),
    accept(306), zero(307),
    accept(308, 310),
    once(311, "sim/GPS/Pelcor_display_reversion"),
};

// The autopilot panel's flags.
constexpr int TransferFlag = 0;
// Flag 1 of this group: row 337 flips it and row 336 turns its knob through the outer commands
// while it is 1.
constexpr int AltitudeKnobOuterFlag = 1;
// The mode the handlers read as 0 off, 1 flight director, 2 engaged; rows 325 and 727 light at any
// non-zero mode, 331 and 707 only at 2.
constexpr const char *AutopilotMode = "sim/cockpit/autopilot/autopilot_mode";

// Absolute ids and no prefix, so each command is written in full. Row 327 has no third dataref:
// its cell stays unresolved and AnyNotZero skips it. Rows 328 and 329 flip and read back the
// transfer flag.
constexpr XpBinding PelcorAp[] = {
    once(312, "sim/GPS/pelcorn3_hdg"),
    copy(313, "sim/cockpit2/autopilot/heading_status"),
    dial(314, W::HeadingSteps),
    dial(315, W::HeadingSync),
    once(316, "sim/GPS/pelcorn3_apr"),
    copy(317, "sim/cockpit2/autopilot/approach_status"),
    once(318, "sim/GPS/pelcorn3_bc"),
    copy(319, "sim/cockpit2/autopilot/backcourse_status"),
    once(320, "sim/GPS/pelcorn3_nav"),
    readInt(321, R::IntNotZero, "sim/cockpit2/autopilot/nav_status"),
    dial(322, W::CourseSteps),
    dial(323, W::CourseSync),
    once(324, "sim/GPS/pelcorn3_fd"),
    readInt(325, R::IntNotZero, AutopilotMode),
    once(326, "sim/autopilot/bank_limit_toggle"),
    {.id = 327, .read = R::AnyNotZero, .dataRef = "sim/cockpit2/annunciators/autopilot_bank_limit",
     .dataType = XplmTypeInt, .dataRef2 = "velmora/c208/pelcor/misc/ap/bank_limit"},
    {.id = 328, .write = W::FlipFlag, .arg = TransferFlag},
    {.id = 329, .read = R::Flag, .arg = TransferFlag},
    once(330, "sim/GPS/pelcorn3_ap"),
    readInt(331, R::IntEquals, AutopilotMode, 2),
    once(332, "sim/systems/yaw_damper_toggle"),
    copy(333, "sim/cockpit/switches/yaw_damper_on"),
    once(334, "sim/GPS/pelcorn3_alt"),
    copy(335, "sim/cockpit2/autopilot/altitude_hold_status"),
    {.id = 336, .write = W::FlagSteps, .command = "sim/GPS/pelcorn3_alt_inner_up",
     .command2 = "sim/GPS/pelcorn3_alt_inner_down", .command3 = "sim/GPS/pelcorn3_alt_outer_up",
     .command4 = "sim/GPS/pelcorn3_alt_outer_down", .arg = AltitudeKnobOuterFlag},
    {.id = 337, .write = W::FlipFlag, .arg = AltitudeKnobOuterFlag},
    once(338, "sim/GPS/pelcorn3_vs"),
    readInt(339, R::IntNotZero, "sim/cockpit2/autopilot/vvi_status"),
    steps(340, "sim/GPS/pelcorn3_nose_up", "sim/GPS/pelcorn3_nose_down"),
    once(341, "sim/autopilot/vnav"),
    copy(342, "sim/cockpit2/autopilot/vnav_status"),
    once(343, "sim/GPS/pelcorn3_flc"),
    readInt(344, R::IntEquals, "sim/cockpit2/autopilot/altitude_mode", 5),
    once(345, "sim/autopilot/vnav_spd"),
    readInt(346, R::IntNotZero, "sim/cockpit2/autopilot/vnav_speed_status"),
    dial(347, W::CourseSteps),
    dial(348, W::CourseSync),
};

// Pelcor row 349 writes it through AdfPower (1 sent as 2); Universal row 672 writes the byte
// unchanged; both read it as not zero.
constexpr const char *Adf1Power = "sim/cockpit2/radios/actuators/adf1_power";
// Read times 10: a stored 350 reads 3500.
constexpr const char *Adf1Frequency = "sim/cockpit/radios/adf1_freq_hz";
constexpr const char *Adf1Standby = "sim/cockpit/radios/adf1_stdby_freq_hz";
constexpr const char *Adf1Flip = "sim/radios/adf1_standy_flip";

// Knobs name their down commands; ids 352, 353, 355, 356 and 359 are taken without effect.
constexpr XpBinding PelcorAdf[] = {
    {.id = 349, .read = R::IntNotZero, .write = W::AdfPower, .dataRef = Adf1Power, .dataType = XplmTypeInt},
    readInt(350, R::IntTimes10, Adf1Frequency),
    readInt(351, R::IntTimes10, Adf1Standby),
    accept(352, 353),
    once(354, Adf1Flip),
    accept(355, 356),
    steps(357, "sim/radios/stby_adf1_hundreds_thous_up", "sim/radios/stby_adf1_hundreds_thous_down"),
    steps(358, "sim/radios/stby_adf1_ones_tens_up", "sim/radios/stby_adf1_ones_tens_down"),
    accept(359),
};

// ---- Universal ------------------------------------------------------------------------------------

constexpr XpBinding UniversalAvionics[] = {
    accept(360, 364),
    zero(365),
    dial(366, W::HeadingSteps),
    dial(367, W::HeadingSync),
    readFloat(368, "sim/cockpit/autopilot/heading_mag"),
    latched(369, 378),
};

// Yoke axes take the joystick override on the first write, the brakes the toe-brake override, the
// trims none. Row 388 has no read kind, so it is written but reads null; 389 and 390 read element
// 0 of another array.
constexpr XpBinding UniversalControls[] = {
    axis(379, "sim/cockpit2/controls/yoke_roll_ratio", -1, 1, JoystickOverride),
    axis(380, "sim/cockpit2/controls/aileron_trim", -1, 1),
    {.id = 381, .read = R::FloatPositive, .write = W::FloatFromByte, .dataRef = "sim/flightmodel/controls/parkbrake"},
    axis(382, "sim/cockpit2/controls/left_brake_ratio", 0, 1, ToeBrakesOverride),
    axis(383, "sim/cockpit2/controls/right_brake_ratio", 0, 1, ToeBrakesOverride),
    axis(384, "sim/cockpit2/controls/yoke_pitch_ratio", -1, 1, JoystickOverride),
    axis(385, "sim/cockpit2/controls/elevator_trim", -1, 1),
    accept(386, 387),
    {.id = 388, .write = W::Axis, .dataRef = "sim/multiplayer/controls/flap_request", .dataType = XplmTypeFloatArray,
     .index = 0, .minimum = 0, .maximum = 1},
    readElement(389, "sim/cockpit2/tcas/targets/position/flap_ratio", 0, 1, 390),
    idle(391, 392),
    accept(393),
    zero(394, 397),
    axis(398, "sim/cockpit2/controls/yoke_heading_ratio", -1, 1, JoystickOverride),
    axis(399, "sim/cockpit2/controls/rudder_trim", -1, 1),
    accept(400),
};

// Element 0 is read by both 402 and 413; the same holds for the amps at 403 and 414.
constexpr const char *BusVolts = "sim/cockpit2/electrical/bus_volts";
constexpr const char *BusAmps = "sim/cockpit2/electrical/bus_load_amps";
// Row 412 flips the cached value and reads it back with IntCopy.
constexpr const char *AvionicsPower = "sim/cockpit2/switches/avionics_power_on";

// Ids 401 to 421: most read 0, the idle ones also take writes, and only bus 0 and the avionics
// switch are live.
constexpr XpBinding UniversalElectric[] = {
    zero(401),
    readElement(402, BusVolts, 0),
    readElement(403, BusAmps, 0),
    zero(404),
    idle(405),
    zero(406, 411),
    {.id = 412, .read = R::IntCopy, .write = W::Toggle, .dataRef = AvionicsPower, .dataType = XplmTypeInt},
    readElement(413, BusVolts, 0),
    readElement(414, BusAmps, 0),
    idle(415, 416),
    zero(417, 418),
    idle(419),
    zero(420, 421),
};

constexpr const char *Mixture = "sim/flightmodel/engine/ENGN_mixt";
// Written with a clamp from -2 to 1, so -3 is written as -2.
constexpr const char *Throttle = "sim/cockpit2/engine/actuators/throttle_beta_rev_ratio";
constexpr const char *Torque = "sim/cockpit2/engine/indicators/torque_n_mtr";
// A torque of 1000 reads about 737.56 after this factor.
constexpr float NewtonMetresToFootPounds = 0.73756f;

// engine picks the element. With a redline of 2000 and a minimum of 1600, writing 0.5 sets 1800,
// which reads back as 0.5: the lever and its read share one span.
constexpr XpBinding propeller(quint16 id, int engine)
{
    // dataRef2 and dataRef3 are float arrays' element type, so scalarType resolves them as plain
    // floats.
    return {.id = id, .read = R::PropellerRatio, .write = W::PropellerLever, .dataRef = "sim/flightmodel/engine/ENGN_prop",
            .dataType = XplmTypeFloatArray, .index = engine,
            .dataRef2 = "sim/aircraft/controls/acf_RSC_redline_prp",
            .dataRef3 = "sim/aircraft/controls/acf_RSC_mingov_prp"};
}

// zero(453, 516) alone covers 64 ids.
constexpr XpBinding UniversalEngine[] = {
    elementAxis(422, Mixture, 0, 0, 1),
    elementAxis(423, Mixture, 1, 0, 1),
    propeller(424, 0),
    propeller(425, 1),
    elementAxis(426, Throttle, 0, -2, 1),
    elementAxis(427, Throttle, 1, -2, 1),
    idle(428, 432),
    zero(433, 434),
    idle(435, 442),
    zero(443, 450),
    readElement(451, Torque, 0, NewtonMetresToFootPounds),
    readElement(452, Torque, 1, NewtonMetresToFootPounds),
    zero(453, 516),
    idle(517),
};

// Both failure ids read 0 and take writes without effect.
constexpr XpBinding UniversalFailure[] = {
    idle(518, 519),
};

// Capacities and the warnings read 0; selectors and tank quantities take writes without effect.
constexpr XpBinding UniversalFuel[] = {
    zero(520), idle(521, 522), zero(523, 526),
    idle(527), zero(528), idle(529), zero(530), idle(531), zero(532), idle(533), zero(534), idle(535),
    zero(536), idle(537), zero(538), idle(539), zero(540), idle(541),
};

// Ids 542 to 544 read 0 and take writes.
constexpr XpBinding UniversalGeneral[] = {
    idle(542, 544),
};

// The ten ids 545 to 554 read 0 and take writes without effect.
constexpr XpBinding UniversalLight[] = {
    idle(545, 554),
};

// Ids without a row between 555 and 564 do not occur: each one is zero, accept or idle.
constexpr XpBinding UniversalMiscellaneous[] = {
    zero(555), accept(556, 557), zero(558), accept(559), zero(560), accept(561), zero(562), idle(563, 564),
};

// Row 566 flips COM1 and gives COM2 the same value; row 567 reads 1 only while both are non-zero;
// rows 569 and 570 toggle and read COM1 alone.
constexpr const char *ComSelection1 = "sim/cockpit2/radios/actuators/audio_selection_com1";
constexpr const char *ComSelection2 = "sim/cockpit2/radios/actuators/audio_selection_com2";
constexpr const char *NavSelection1 = "sim/cockpit2/radios/actuators/audio_selection_nav1";
constexpr const char *NavSelection2 = "sim/cockpit2/radios/actuators/audio_selection_nav2";
constexpr const char *DmeAudio = "sim/cockpit2/radios/actuators/audio_dme_enabled";
constexpr const char *MarkerAudio = "sim/cockpit2/radios/actuators/audio_marker_enabled";
constexpr const char *AdfAudio = "sim/cockpit2/radios/actuators/audio_selection_adf1";
// Read by both 715 and 722, so both lamps follow altitude hold.
constexpr const char *AltitudeHold = "sim/cockpit2/autopilot/altitude_hold_status";

// Radios: power select, audio push and lamp, the two frequencies times 10, the
// flip, the coarse (inner) and fine (outer) knobs, the knob push (the flip again).
constexpr XpBinding UniversalNavigation[] = {
    latched(565),
    {.id = 566, .write = W::ToggleBoth, .dataRef = ComSelection1, .dataType = XplmTypeInt, .dataRef2 = ComSelection2},
    {.id = 567, .read = R::AllNotZero, .dataRef = ComSelection1, .dataType = XplmTypeInt, .dataRef2 = ComSelection2},

    latched(568),
    toggle(569, ComSelection1),
    copy(570, ComSelection1),
    readInt(571, R::IntTimes10, "sim/cockpit/radios/com1_freq_hz"),
    readInt(572, R::IntTimes10, "sim/cockpit/radios/com1_stdby_freq_hz"),
    once(573, "sim/radios/com1_standy_flip"),
    steps(574, "sim/radios/stby_com1_coarse_up"),
    steps(575, "sim/radios/stby_com1_fine_up"),
    once(576, "sim/radios/com1_standy_flip"),

    latched(577),
    toggle(578, ComSelection2),
    copy(579, ComSelection2),
    readInt(580, R::IntTimes10, "sim/cockpit/radios/com2_freq_hz"),
    readInt(581, R::IntTimes10, "sim/cockpit/radios/com2_stdby_freq_hz"),
    once(582, "sim/radios/com2_standy_flip"),
    steps(583, "sim/radios/stby_com2_coarse_up"),
    steps(584, "sim/radios/stby_com2_fine_up"),
    once(585, "sim/radios/com2_standy_flip"),

    zero(586),
    latched(587),
    toggle(588, NavSelection1),
    copy(589, NavSelection1),
    readInt(590, R::IntTimes10, "sim/cockpit/radios/nav1_freq_hz"),
    readInt(591, R::IntTimes10, "sim/cockpit/radios/nav1_stdby_freq_hz"),
    once(592, "sim/radios/nav1_standy_flip"),
    steps(593, "sim/radios/stby_nav1_coarse_up"),
    steps(594, "sim/radios/stby_nav1_fine_up"),
    once(595, "sim/radios/nav1_standy_flip"),
    zero(596, 597),
    dial(598, W::CourseSteps),
    dial(599, W::CourseSync),
    readFloat(600, "sim/cockpit/radios/nav1_obs_degm"),
    zero(601, 618),
    readFloat(619, "sim/cockpit/radios/nav1_dme_dist_m"),
    readFloat(620, "sim/cockpit/radios/nav1_dme_speed_kts"),
    readFloat(621, "sim/cockpit/radios/nav1_dme_time_secs"),
    zero(622, 624),

    zero(625),
    latched(626),
    toggle(627, NavSelection2),
    copy(628, NavSelection2),
    readInt(629, R::IntTimes10, "sim/cockpit/radios/nav2_freq_hz"),
    readInt(630, R::IntTimes10, "sim/cockpit/radios/nav2_stdby_freq_hz"),
    once(631, "sim/radios/nav2_standy_flip"),
    steps(632, "sim/radios/stby_nav2_coarse_up"),
    steps(633, "sim/radios/stby_nav2_fine_up"),
    once(634, "sim/radios/nav2_standy_flip"),
    zero(635, 636),
    dial(637, W::CopilotCourseSteps),
    dial(638, W::CopilotCourseSync),
    readFloat(639, "sim/cockpit/radios/nav2_obs_degm"),
    zero(640, 657),
    readFloat(658, "sim/cockpit/radios/nav2_dme_dist_m"),
    readFloat(659, "sim/cockpit/radios/nav2_dme_speed_kts"),
    readFloat(660, "sim/cockpit/radios/nav2_dme_time_secs"),
    zero(661, 663),

    latched(664, 666),
    toggle(667, DmeAudio),
    copy(668, DmeAudio),
    toggle(669, MarkerAudio),
    copy(670, MarkerAudio),
    {.id = 671, .read = R::FirstNotZero, .dataRef = "sim/cockpit2/radios/indicators/over_outer_marker",
     .dataType = XplmTypeInt, .dataRef2 = "sim/cockpit2/radios/indicators/over_middle_marker",
     .dataRef3 = "sim/cockpit2/radios/indicators/over_inner_marker"},

    {.id = 672, .read = R::IntNotZero, .write = W::IntFromByte, .dataRef = Adf1Power, .dataType = XplmTypeInt},
    constant(673, 1),
    readInt(674, R::IntTimes10, Adf1Frequency),
    steps(675, "sim/radios/actv_adf1_hundreds_thous_up"),
    steps(676, "sim/radios/actv_adf1_ones_tens_up"),
    steps(677, "sim/radios/actv_adf1_hundreds_up"),
    steps(678, "sim/radios/actv_adf1_tens_up"),
    steps(679, "sim/radios/actv_adf1_ones_up"),
    accept(680),
    constant(681, 1),
    readInt(682, R::IntTimes10, Adf1Standby),
    steps(683, "sim/radios/stby_adf1_hundreds_thous_up"),
    steps(684, "sim/radios/stby_adf1_ones_tens_up"),
    steps(685, "sim/radios/stby_adf1_hundreds_up"),
    steps(686, "sim/radios/stby_adf1_tens_up"),
    steps(687, "sim/radios/stby_adf1_ones_up"),
    accept(688),
    once(689, Adf1Flip),
    toggle(690, AdfAudio),
    copy(691, AdfAudio),
    readFloat(692, "sim/cockpit/radios/adf1_dir_degt"),
    readFloat(693, "sim/cockpit/radios/adf1_cardinal_dir"),
    zero(694, 697),

    latched(698),
    steps(699, "sim/transponder/transponder_thousands_up"),
    steps(700, "sim/transponder/transponder_hundreds_up"),
    steps(701, "sim/transponder/transponder_tens_up"),
    steps(702, "sim/transponder/transponder_ones_up"),
    copy(703, "sim/cockpit/radios/transponder_code"),

    zero(704),
    latched(705),
    {.id = 706, .write = W::AutopilotEngage, .dataRef = AutopilotMode, .dataType = XplmTypeInt},
    readInt(707, R::IntEquals, AutopilotMode, 2),
    {.id = 708, .write = W::SetInt, .dataRef = AutopilotMode, .dataType = XplmTypeInt, .arg = 0},
    accept(709),
    zero(710, 711),
    accept(712, 713),
    once(714, "sim/autopilot/altitude_arm"),
    copy(715, AltitudeHold),
    readFloat(716, "sim/cockpit/autopilot/altitude"),
    dial(717, W::AltitudeSteps),
    zero(718),
    once(719, "sim/autopilot/approach"),
    copy(720, "sim/cockpit2/autopilot/approach_status"),
    accept(721),
    copy(722, AltitudeHold),
    once(723, "sim/autopilot/back_course"),
    copy(724, "sim/cockpit2/autopilot/backcourse_status"),
    {.id = 725, .write = W::FlightDirector, .dataRef = AutopilotMode, .dataType = XplmTypeInt},
    accept(726),
    readInt(727, R::IntNotZero, AutopilotMode),
    readFloat(728, "sim/cockpit/autopilot/flight_director_pitch"),
    readFloat(729, "sim/cockpit/autopilot/flight_director_roll"),
    once(730, "sim/autopilot/heading"),
    copy(731, "sim/cockpit2/autopilot/heading_status"),
    accept(732),
    zero(733, 734),
    accept(735, 736),
    once(737, "sim/autopilot/NAV"),
    copy(738, "sim/cockpit2/autopilot/nav_status"),
    idle(739, 740),
    once(741, "sim/autopilot/alt_vs"),
    copy(742, "sim/cockpit2/autopilot/vvi_status"),
    readFloat(743, "sim/cockpit/autopilot/vertical_velocity"),
    steps(744, "sim/autopilot/vertical_speed_up"),
    // Taken like the other current-value pushes of the autopilot, which do nothing.
    accept(745, 746),
};

// Read twice: 755 in millibars through InHgToMillibar, 756 unscaled.
constexpr const char *Barometer = "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot";
// 29.92 x 33.8639 reads about 1013.2.
constexpr float InHgToMillibar = 33.8639f;

// 761 and 762 flip the sign of the vacuum pitch and roll; 752 reads a double dataref rounded to a
// float.
constexpr XpBinding UniversalPlane[] = {
    zero(747),
    {.id = 748, .read = R::Float, .write = W::Accept, .dataRef = "sim/flightmodel/position/true_airspeed"},
    readFloat(749, "sim/flightmodel/position/indicated_airspeed"),
    zero(750, 751),
    {.id = 752, .read = R::DoubleAsFloat, .write = W::Accept, .dataRef = "sim/flightmodel2/position/pressure_altitude",
     .dataType = XplmTypeDouble},
    idle(753),
    readFloat(754, "sim/cockpit2/gauges/indicators/altitude_ft_pilot"),
    readFloat(755, Barometer, InHgToMillibar),
    readFloat(756, Barometer),
    zero(757),
    accept(758),
    zero(759, 760),
    {.id = 761, .read = R::FloatNegated, .write = W::Accept, .dataRef = "sim/cockpit/gyros/the_vac_ind_deg"},
    {.id = 762, .read = R::FloatNegated, .write = W::Accept, .dataRef = "sim/cockpit/gyros/phi_vac_ind_deg"},
    readFloat(763, "sim/cockpit/misc/ah_adjust"),
    readFloat(764, "sim/cockpit/misc/compass_indicated"),
    readFloat(765, "sim/cockpit2/gauges/indicators/compass_heading_deg_mag"),
    idle(766, 767),
    zero(768, 769),
    idle(770, 771),
    zero(772, 773),
    idle(774, 775),
    readFloat(776, "sim/cockpit2/gauges/indicators/suction_1_ratio"),
    zero(777, 779),
    idle(780),
    zero(781),
};

// Rows 783 to 786 read the X-Plane 11 identity fields 0 to 3; 787 a version number as text; 788
// the reciprocal of the frame period, 0.025 reading 40.
constexpr XpBinding UniversalSimulator[] = {
    zero(782),
    {.id = 783, .read = R::Identity, .arg = 0},
    {.id = 784, .read = R::Identity, .arg = 1},
    {.id = 785, .read = R::Identity, .arg = 2},
    {.id = 786, .read = R::Identity, .arg = 3},
    {.id = 787, .read = R::VersionText, .dataRef = "sim/version/xplane_internal_version", .dataType = XplmTypeInt},
    {.id = 788, .read = R::FloatReciprocal, .dataRef = "sim/time/framerate_period"},
    idle(789, 791),
    accept(792),
};

constexpr XpBinding record(quint16 id, XpInstructor::Record record)
{
    // arg holds the record as an int and is read back through XpInstructor::Record in both
    // handlers.
    return {.id = id, .read = R::Instructor, .write = W::Instructor, .arg = record};
}

// Row 793 reads the state record but refuses writes. Row 800 keeps its byte for reading; 0 to 3
// run stop, left, straight and right once.
constexpr XpBinding UniversalInstructor[] = {
    {.id = 793, .read = R::Instructor, .arg = XpInstructor::State},
    record(794, XpInstructor::DateTime),
    record(795, XpInstructor::Position),
    record(796, XpInstructor::Weather),
    record(797, XpInstructor::Fuel),
    record(798, XpInstructor::Payload),
    record(799, XpInstructor::Simulation),
    {.id = 800, .read = R::Stored, .write = W::PushBack, .command = "sim/ground_ops/pushback_stop",
     .command2 = "sim/ground_ops/pushback_left", .command3 = "sim/ground_ops/pushback_straight",
     .command4 = "sim/ground_ops/pushback_right"},
};

// ---- System: the action bytes all, gauges, instructor, scenery and service.

constexpr const char *Quit = "sim/operation/quit";

// args 0 to 4 index the group's flags, and each row reads its own back. Writing 2 to 804 sets flag
// 3 to 2 and restarts the computer after 3000 ms; 1 runs the quit command; 801 sets all five
// first.
constexpr XpBinding SystemGeneral[] = {
    {.id = 801, .read = R::Flag, .write = W::ActionAll, .command = Quit, .arg = 0},
    {.id = 802, .read = R::Flag, .write = W::ActionByte, .arg = 1},
    {.id = 803, .read = R::Flag, .write = W::ActionByte, .arg = 2},
    {.id = 804, .read = R::Flag, .write = W::ActionScenery, .command = Quit, .arg = 3},
    {.id = 805, .read = R::Flag, .write = W::ActionByte, .arg = 4},
};

constexpr int group(VarGroup g)
{
    // The VarGroup value as the int XpGroupTable.group holds.
    return static_cast<int>(g);
}

// Shared-unit tables are relative and differ only in prefix and suffix: with "RXP/GTN/" and "_2",
// "HOME" becomes "RXP/GTN/HOME_2". The other tables use absolute ids and the default empty prefix
// and suffix.
const XpGroupTable Tables[] = {
    {group(VarGroup::VarBaseGeneral), VarBaseGeneral},
    {group(VarGroup::VarBaseDummy), VarBaseDummy},
    {group(VarGroup::DravelU1), DravelUnit, true, "sim/GPS/g430n1_"},
    {group(VarGroup::DravelU2), DravelUnit, true, "sim/GPS/g430n2_"},
    {group(VarGroup::SornetU1), SornetUnit, true, "RXP/GTN/", "_1"},
    {group(VarGroup::SornetU2), SornetUnit, true, "RXP/GTN/", "_2"},
    {group(VarGroup::PelcorPfd1), PelcorUnit, true, "sim/GPS/pelcorn1_"},
    {group(VarGroup::PelcorPfd2), PelcorUnit, true, "sim/GPS/pelcorn2_"},
    {group(VarGroup::PelcorMfd), PelcorUnit, true, "sim/GPS/pelcorn3_"},
    {group(VarGroup::PelcorAudio), PelcorAudio},
    {group(VarGroup::PelcorAp), PelcorAp},
    {group(VarGroup::PelcorAdf), PelcorAdf},
    {group(VarGroup::UniAvionics), UniversalAvionics},
    {group(VarGroup::UniControls), UniversalControls},
    {group(VarGroup::UniElectric), UniversalElectric},
    {group(VarGroup::UniEngine), UniversalEngine},
    {group(VarGroup::UniFailure), UniversalFailure},
    {group(VarGroup::UniFuel), UniversalFuel},
    {group(VarGroup::UniGeneral), UniversalGeneral},
    {group(VarGroup::UniLight), UniversalLight},
    {group(VarGroup::UniMiscellaneous), UniversalMiscellaneous},
    {group(VarGroup::UniNavigation), UniversalNavigation},
    {group(VarGroup::UniPlane), UniversalPlane},
    {group(VarGroup::UniSimulator), UniversalSimulator},
    {group(VarGroup::UniInstructor), UniversalInstructor},
    {group(VarGroup::SystemGeneral), SystemGeneral},
};

} // namespace

std::span<const XpGroupTable> xpBindingTables()
{
    // A span over the 26 entries of a static array, so it stays valid for the whole program.
    return Tables;
}
