#include "main/embedded_regions.h"

#include "common/empty_regions.h"

// Constant-initialised, so that the KEY texts stand in the executable file for the packaging
// tool to find; not const, since the images are deciphered in place at start-up.
constinit common::EmbeddedRegions g_EmbeddedRegions = {
    .Config = ZERFIN_EMPTY_CONFIG_BLOCK,
    .Executables = ZERFIN_EMPTY_EXECUTABLE_AREA,
};
