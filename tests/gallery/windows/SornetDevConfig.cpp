// The Sornet bezel window on an emulated Sornet: every tab, with the u1
// volume key held and the u1 large knob turned.
#include "gallery/windows/BezelUnitShots.h"

#include "service/boards/avionics/SornetDevConfig.h"

VE_GALLERY_WINDOW(DevSornet_v1_00_DevConfig)
{
    BezelUnitShots::shoot<DevSornet_v1_00::DevConfig>(
        shots, QStringLiteral("DevSornet_v1_00_DevConfig"),
        {QStringLiteral("sornet"), QStringLiteral("Sornet v1.00"), QStringLiteral("SO-20001"),
         {QStringLiteral("0"), QStringLiteral("0")}, {QStringLiteral("2"), QStringLiteral("-3")}});
}
