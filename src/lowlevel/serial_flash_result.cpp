/*
 * Maps a raw 32-bit result code to a fixed English phrase for the run log and traces.
 */
#include "lowlevel/serial_flash_result.h"

namespace lowlevel {

const char* SerialResultText(std::int32_t code) {
    switch (static_cast<SerialResult>(code)) {
        case SerialResult::Success: return "the update succeeded";
        case SerialResult::NoBasePort: return "the selected drive has no base port";
        case SerialResult::NoUnitSelected: return "no drive is selected";
        case SerialResult::FlashModeRefused: return "the drive did not enter flash mode";
        case SerialResult::ChipNotIdentified: return "the flash-mode variant or the flash chip was not recognised";
        case SerialResult::ChipNotErasable: return "the flash chip cannot be erased or programmed";
        case SerialResult::ReadBackDiffers: return "a programmed block read back different from the image";
        case SerialResult::NoImage: return "there was no image to write";
    }
    // Any code outside the eight enumerators gets here, because the cast to the enum class keeps
    // every int32 value and the switch has no default.
    return "unknown result";
}

}  // namespace lowlevel
