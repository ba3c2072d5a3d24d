/*
 * Registers the three bezel drivers' models, in this order, through each driver class's static
 * registerModel.
 */
#include "service/boards/avionics/AvionicsModels.h"

#include "service/boards/avionics/DravelDriver.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/boards/avionics/SornetDriver.h"

void registerAvionicsModels()
{
    DevPelcor_v1_00::Driver::registerModel();
    DevDravel_v1_00::Driver::registerModel();
    DevSornet_v1_00::Driver::registerModel();
}
