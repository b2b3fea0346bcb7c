#pragma once
// The serial flash chip of a drive on the port-level path, as a scenario gives it: keys that a
// section describing the drive hands over one by one (docs/simulator.md, "A drive's serial
// flash chip"), collected into the chip's configuration and faults.

#include <string>

#include "sim/ini_reader.h"
#include "sim/spi_flash.h"
#include "sim/spi_flash_models.h"

namespace sim {

struct SpiChipScenario {
    SpiFamily family = SpiFamily::Winbond;
    std::uint8_t maker = 0xEF;
    std::uint8_t device = 0x14;
    std::uint32_t size = 1024 * 1024;
    bool protectedAtStart = false;  // block protection set at power-up (SST parts always are)
    SpiFlashFaults faults;

    SpiFlashConfig Config() const;
};

enum class ScenarioKey { NotMine, Taken, Refused };

// Takes `entry` when its key is one of the chip's ("spi_chip", "spi_id", "spi_size",
// "spi_protected", "spi_stuck_address", "spi_erase_never_finishes"); Refused with the reason in
// `why` when its value is not one.
ScenarioKey TakeSpiChipKey(const IniEntry& entry, SpiChipScenario& chip, std::string& why);

}  // namespace sim
