#pragma once
// What the serial-flash chip operations keep between their steps during one update: the chip
// identified and its table row, the prepared opcode, the image being written and how far, and
// the buffer a programmed block is read back into. The port-level engine's state holds one.

#include <cstdint>
#include <vector>

#include "lowlevel/serial_flash_table.h"

namespace lowlevel {

struct SerialFlashState {
    static constexpr std::uint32_t kBlockSize = 256;

    SerialChipType chipType = SerialChipType::None;
    std::uint8_t preparedOpcode = 0;
    std::uint32_t blockSize = kBlockSize;
    const std::uint8_t* image = nullptr;  // the caller's, never freed here
    std::uint32_t imageLength = 0;
    std::uint32_t writePosition = 0;      // bytes of the image handled so far
    std::vector<std::uint8_t> verifyBuffer = std::vector<std::uint8_t>(kBlockSize);
    SerialFlashChip chipRow{};            // copy of the matched table row
    bool chipFound = false;

    // The engine's reset: forgets the chip and the progress and allocates the verify buffer anew.
    // The image survives it when `keepImage` (the reset at the start of an update).
    void Reset(bool keepImage) {
        const std::uint8_t* keptImage = keepImage ? image : nullptr;
        const std::uint32_t keptLength = keepImage ? imageLength : 0;
        *this = SerialFlashState{};
        image = keptImage;
        imageLength = keptLength;
    }
};

}  // namespace lowlevel
