#include "lowlevel/port_engine_state.h"

namespace lowlevel {

void PortEngineState::ResetEngine(bool keepImage) {
    chipType = 0;
    preparedOpcode = 0;
    opcodePrepared = false;
    if (!keepImage) {
        image = nullptr;
        imageLength = 0;
    }
    writePosition = 0;
    chipRow.fill(0);
    flashVariant = kFlashVariantUnset;
    bufferOffset = 0;
    readyStatus = 0;
    blockSize = kSerialFlashBlockSize;
    verifyBuffer.assign(blockSize, 0);
}

}  // namespace lowlevel
