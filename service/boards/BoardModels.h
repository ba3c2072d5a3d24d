#pragma once

// Registers every board model of the model list (service/boards/BoardModels.cmake)
// with the device framework: its model-table row, its driver and its script
// export. Generated from the list; the service calls it once at start-up,
// before the device servers start.
void registerBoardModels();
