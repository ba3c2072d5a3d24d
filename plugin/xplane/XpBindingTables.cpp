// The catalogue's bindings to X-Plane, as data: one table per catalogue group
// (units with identical bindings share one table and differ in their command
// prefix). Groups without rows yet take no write and answer no read.
#include "plugin/xplane/XpBinding.h"

#include "service/core/VarCatalog.h"

namespace {

constexpr XpBinding once(quint16 id, const char *command)
{
    return {.id = id, .write = XpWrite::Once, .command = command};
}
constexpr XpBinding press(quint16 id, const char *command)
{
    return {.id = id, .write = XpWrite::Press, .command = command};
}
constexpr XpBinding held(quint16 id, const char *command)
{
    return {.id = id, .write = XpWrite::Held, .command = command};
}
constexpr XpBinding steps(quint16 id, const char *up, const char *down)
{
    return {.id = id, .write = XpWrite::Steps, .command = up, .command2 = down};
}
constexpr XpBinding accept(quint16 id)
{
    return {.id = id, .write = XpWrite::Accept};
}
constexpr XpBinding dial(quint16 id, XpWrite kind)
{
    return {.id = id, .write = kind};
}
constexpr XpBinding floatRead(quint16 id, const char *dataRef)
{
    return {.id = id, .read = XpRead::Float, .dataRef = dataRef};
}
constexpr XpBinding axis(quint16 id, const char *dataRef, float minimum, float maximum, XpOverride takes)
{
    return {.id = id, .read = XpRead::Float, .write = XpWrite::Axis, .dataRef = dataRef,
            .minimum = minimum, .maximum = maximum, .arg = takes};
}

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

// Pelcor display units, by offset; commands after "sim/GPS/pelcorn<unit>_".
constexpr XpBinding PelcorUnit[] = {
    steps(0, "nvol_up", "nvol_dn"),
    once(1, "nvol"),
    once(2, "nav_ff"),
    steps(3, "nav_outer_up", "nav_outer_down"),
    steps(4, "nav_inner_up", "nav_inner_down"),
    once(5, "nav12"),
    dial(6, XpWrite::HeadingSteps),
    dial(7, XpWrite::HeadingSync),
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
    dial(42, XpWrite::CourseSteps),
    dial(43, XpWrite::CourseSync),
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

constexpr XpBinding UniversalAvionics[] = {
    dial(366, XpWrite::HeadingSteps),
    dial(367, XpWrite::HeadingSync),
    floatRead(368, "sim/cockpit/autopilot/heading_mag"),
};

constexpr XpBinding UniversalControls[] = {
    axis(379, "sim/cockpit2/controls/yoke_roll_ratio", -1, 1, JoystickOverride),
    axis(382, "sim/cockpit2/controls/left_brake_ratio", 0, 1, ToeBrakesOverride),
    axis(383, "sim/cockpit2/controls/right_brake_ratio", 0, 1, ToeBrakesOverride),
    axis(384, "sim/cockpit2/controls/yoke_pitch_ratio", -1, 1, JoystickOverride),
    axis(398, "sim/cockpit2/controls/yoke_heading_ratio", -1, 1, JoystickOverride),
};

constexpr XpBinding UniversalNavigation[] = {
    dial(598, XpWrite::CourseSteps),
    dial(599, XpWrite::CourseSync),
    dial(637, XpWrite::CopilotCourseSteps),
    dial(638, XpWrite::CopilotCourseSync),
    dial(717, XpWrite::AltitudeSteps),
};

constexpr int group(VarGroup g)
{
    return static_cast<int>(g);
}

const XpGroupTable Tables[] = {
    {group(VarGroup::VarBaseGeneral), {}},
    {group(VarGroup::VarBaseDummy), {}},
    {group(VarGroup::DravelU1), DravelUnit, true, "sim/GPS/g430n1_"},
    {group(VarGroup::DravelU2), DravelUnit, true, "sim/GPS/g430n2_"},
    {group(VarGroup::SornetU1), SornetUnit, true, "RXP/GTN/", "_1"},
    {group(VarGroup::SornetU2), SornetUnit, true, "RXP/GTN/", "_2"},
    {group(VarGroup::PelcorPfd1), PelcorUnit, true, "sim/GPS/pelcorn1_"},
    {group(VarGroup::PelcorPfd2), PelcorUnit, true, "sim/GPS/pelcorn2_"},
    {group(VarGroup::PelcorMfd), PelcorUnit, true, "sim/GPS/pelcorn3_"},
    {group(VarGroup::PelcorAudio), {}},
    {group(VarGroup::PelcorAp), {}},
    {group(VarGroup::PelcorAdf), {}},
    {group(VarGroup::UniAvionics), UniversalAvionics},
    {group(VarGroup::UniControls), UniversalControls},
    {group(VarGroup::UniElectric), {}},
    {group(VarGroup::UniEngine), {}},
    {group(VarGroup::UniFailure), {}},
    {group(VarGroup::UniFuel), {}},
    {group(VarGroup::UniGeneral), {}},
    {group(VarGroup::UniLight), {}},
    {group(VarGroup::UniMiscellaneous), {}},
    {group(VarGroup::UniNavigation), UniversalNavigation},
    {group(VarGroup::UniPlane), {}},
    {group(VarGroup::UniSimulator), {}},
    {group(VarGroup::UniInstructor), {}},
    {group(VarGroup::SystemGeneral), {}},
};

} // namespace

std::span<const XpGroupTable> xpBindingTables()
{
    return Tables;
}
