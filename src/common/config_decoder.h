#pragma once
// Decoding the configuration block into FlashOptions, and the image and executable-slot
// accessors. The images themselves are deciphered by common::ImageStore.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/config_block.h"
#include "common/flash_options.h"

namespace common {

// Why a block was refused: the field at fault and a sentence for the user and the log.
struct ConfigError {
    std::string field;    // "PARA_OPT position 4", "BIN_SIZE2", "ImageCount", ...
    std::string message;  // complete English sentence naming the field and the value found
};

// Decodes `block` into `options` in the block's own order (terminators, extended revisions,
// edition, option positions, flags, run-time fields). Forces the terminators of the revision
// rules in the block. Refuses, without reading out of bounds, a block whose Int or Bool option
// positions are not digits, whose ImageCount is above 4, or whose images 1..ImageCount (with the
// extra cipher block when enciphered) do not lie inside the image area.
bool DecodeConfigBlock(ConfigBlock& block, FlashOptions& options, ConfigError& error);

// Slot n = 1..4.
struct ImageSlot {
    std::uint8_t* start = nullptr;  // image area + BIN_STARTn
    std::uint32_t size = 0;         // BIN_SIZEn
    std::string newRevision;        // NEW_FWn value, up to the first NUL (8 bytes at most)
    std::string newBootRevision;    // NEW_BOOTFWn value, 7 characters at most
    char slotClass = 'B';           // 'B', 'S', 'P', 'E'
    char slotKind = ' ';            // 'B', ' ', '4', '5', ...
    std::span<std::uint8_t, kSlotBlockSize> slotBlock;
};

// The slot's descriptors. The caller has decoded the block (starts and sizes are then known
// to be digits and inside the area for slots 1..ImageCount).
ImageSlot ImageSlotAt(ConfigBlock& block, int slot);

// A decimal field of the block: the digits at the start of `digits` up to the first non-digit.
std::uint32_t DecimalField(std::span<const char> digits);

// Writes `value` as ten digits with leading zeros ("%010ld") into a number entry.
void SetNumberEntry(NumberEntry& entry, std::uint32_t value);

// The executable slots in slot order (0..11); a size of 0 means the slot is empty.
struct ExecutableSlot {
    std::span<const std::uint8_t> bytes;  // the whole slot
    std::uint32_t size = 0;               // its "..._SIZE=" value
};
ExecutableSlot ExecutableSlotAt(const ExecutableArea& area, std::size_t index);
bool SetExecutableSize(ExecutableArea& area, std::size_t index, std::uint32_t size);

// The 16-byte image key picked from the key table.
std::array<std::uint8_t, 16> ImageKey(const ExecutableArea& area);

// Number of bytes the deciphering of an image of `size` bytes reads: (floor(size/16) + 1) * 16.
constexpr std::size_t CipheredLength(std::size_t size) { return (size / 16 + 1) * 16; }

}  // namespace common
