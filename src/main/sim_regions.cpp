#include "main/sim_regions.h"

#include "common/empty_regions.h"

// Constant-initialised, so that the KEY texts stand in the executable file for the packaging
// tool to find. The images are read, never deciphered in place (common::ImageStore); the block is
// not const only because the decoder closes its revision texts and an image named on the command
// line is loaded into its image area.
constinit common::EmbeddedRegions g_SimRegions = {
    .Config = ZERFIN_EMPTY_CONFIG_BLOCK,
    .Executables = ZERFIN_EMPTY_EXECUTABLE_AREA,
};
