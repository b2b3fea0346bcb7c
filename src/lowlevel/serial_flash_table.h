#pragma once
// The flash chips a drive's controller may carry, looked up by the (maker, device) pair the chip
// answers to identification in flash mode. Rows 0 to 34 are serial (SPI) chips; rows 35 to 118
// are parallel chips that only serve as identification keys here; the last row stands for a chip
// that matches nothing. Each row keeps the 80-byte layout the engine copies into its state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lowlevel {

enum class SerialFlashKind : std::uint8_t {
    ParallelPageWrite = 0,
    ParallelSectorErase = 1,
    Serial = 2,
};

struct SerialFlashChip {
    std::uint8_t maker;
    std::uint8_t device;
    std::uint8_t kind;  // a SerialFlashKind
    std::uint8_t zero;
    std::uint32_t size;               // bytes
    std::uint32_t blockSize;          // erase sector, bytes
    std::uint8_t sectorEraseOpcode;   // 0xFF: none
    std::uint8_t chipEraseOpcode;     // 0xFF: none
    std::uint8_t writeStatusOpcode;   // enable-write-status opcode, 0xFF: none
    char name[65];                    // zero-padded
};
static_assert(sizeof(SerialFlashChip) == 80);
static_assert(offsetof(SerialFlashChip, size) == 4);
static_assert(offsetof(SerialFlashChip, blockSize) == 8);
static_assert(offsetof(SerialFlashChip, sectorEraseOpcode) == 12);
static_assert(offsetof(SerialFlashChip, writeStatusOpcode) == 14);
static_assert(offsetof(SerialFlashChip, name) == 15);

inline constexpr int kSerialFlashRows = 120;
inline constexpr int kSerialChipRows = 35;  // rows 0..34 are serial chips

extern const std::array<SerialFlashChip, kSerialFlashRows> SerialFlashTable;

// The chip type the engine's operations branch on, taken from the maker byte alone.
enum class SerialChipType : std::uint8_t {
    None = 0,      // not identified yet
    Generic = 1,   // ST and every maker without a type of its own
    Sst = 2,
    Atmel = 3,
    Winbond = 6,
    Spansion = 7,
    Pmc = 8,
    Macronix = 9,
};

SerialChipType ChipTypeOfMaker(std::uint8_t maker);

}  // namespace lowlevel
