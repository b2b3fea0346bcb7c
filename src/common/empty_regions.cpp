#include "common/empty_regions.h"

namespace common {
namespace {

// Lives in read-only data of the programs that build blocks in memory; the product's own
// regions are initialised from the same macros in the entry point's unit.
constinit const EmbeddedRegions kEmptyRegions = {
    .Config = ZERFIN_EMPTY_CONFIG_BLOCK,
    .Executables = ZERFIN_EMPTY_EXECUTABLE_AREA,
};

}  // namespace

void FillEmptyRegions(EmbeddedRegions& regions) { regions = kEmptyRegions; }

}  // namespace common
