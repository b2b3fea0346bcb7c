/*
 * Returns the version text fixed at build time.
 */
#include "app/program_version.h"

namespace app {

const char* ProgramVersion() { return ZERFIN_PROGRAM_VERSION; }

}  // namespace app
