// The Dravel bezel window on an emulated Dravel: every tab, with the COM swap
// key held and the NAV volume knob turned.
#include "gallery/windows/BezelUnitShots.h"

#include "service/boards/avionics/DravelDevConfig.h"

VE_GALLERY_WINDOW(DevDravel_v1_00_DevConfig)
{
    BezelUnitShots::shoot<DevDravel_v1_00::DevConfig>(
        shots, QStringLiteral("DevDravel_v1_00_DevConfig"),
        {QStringLiteral("dravel"), QStringLiteral("Dravel v1.00"), QStringLiteral("DR-20001"),
         {QStringLiteral("0"), QStringLiteral("0")}, {QStringLiteral("4"), QStringLiteral("7")}});
}
