/*
 * Clears the serial-flash fields and forgets the flash-mode layout for a new update.
 */
#include "lowlevel/port_engine_state.h"

namespace lowlevel {

void PortEngineState::ResetEngine(bool keepImage) {
    serial.Reset(keepImage);
    flashVariant = kFlashVariantUnset;
    bufferOffset = 0;
    readyStatus = 0;
}

}  // namespace lowlevel
