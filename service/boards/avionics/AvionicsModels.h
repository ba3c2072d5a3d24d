#pragma once

// Registers the three avionics bezels (Pelcor, Dravel, Sornet) with the device
// servers and the script export.
void registerAvionicsModels();
