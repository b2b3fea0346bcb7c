#pragma once
// Outcomes of a serial-flash update through the port back-end, as the engine reports them.

#include <cstdint>

namespace lowlevel {

enum class SerialResult : std::int32_t {
    Success = 0,
    NoBasePort = 1,          // the selected record has no base port
    NoUnitSelected = 2,      // the selected index is outside the drives found
    FlashModeRefused = 3,    // the unit did not enter flash mode
    ChipNotIdentified = 4,   // flash-mode variant not recognised, or the chip not in the table
    ChipNotErasable = 5,     // the chip type cannot be erased or programmed; nothing was written
    ReadBackDiffers = 6,     // a programmed block read back different from the image
    NoImage = 7,             // there was no image to write; the chip was left untouched
};

// A short English description of a result code, for the run log and traces; any other value
// reads as "unknown result".
const char* SerialResultText(std::int32_t code);

}  // namespace lowlevel
