#pragma once
// Serial flash chips by family, as the drives carry them: which identification opcodes a family
// answers and how, its erase opcodes and sizes, how it programs (pages, single bytes with AAI, or
// AAI words), how its status register is protected at power-up, and its typical timings.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/spi_flash.h"

namespace sim {

enum class SpiFamily {
    SstAai,      // byte program, byte-wise AAI, 0x50 enables status writes, protected at power-up
    SstWordAai,  // as SstAai, but AAI programs two bytes per command with 0xAD
    Winbond,
    Pmc,
    Macronix,
    Spansion,
    St,          // answers only its electronic signature (0xAB) and the JEDEC identification
    Atmel,       // answers 0x15 with maker and device after three dummy bytes; its own erase opcodes
};

// A chip of `family` that answers identification with `maker` and `device`, of `size` bytes.
SpiFlashConfig SpiFlashModel(SpiFamily family, std::uint8_t maker, std::uint8_t device, std::uint32_t size);

// The family named by a scenario ("sst", "sst-word", "winbond", "pmc", "macronix", "spansion",
// "st", "atmel"); none for any other name.
std::optional<SpiFamily> SpiFamilyNamed(const std::string& name);

}  // namespace sim
