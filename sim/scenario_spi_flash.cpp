/*
 * Collects the spi_ keys of a drive section into a SpiChipScenario and turns it into a flash
 * configuration. For each entry, TakeSpiChipKey reports whether the key is the chip's and whether
 * its value parsed, so a section loader can hand other keys elsewhere. Config is read once all
 * keys are in.
 */
#include "sim/scenario_spi_flash.h"

#include <vector>

#include "sim/scenario_values.h"

namespace sim {

SpiFlashConfig SpiChipScenario::Config() const {
    SpiFlashConfig config = SpiFlashModel(family, maker, device, size);
    // A chip protected at start powers up with every bit of the model's protection mask set in its
    // status.
    if (protectedAtStart) config.initialStatus = config.protectionMask;
    return config;
}

ScenarioKey TakeSpiChipKey(const IniEntry& entry, SpiChipScenario& chip, std::string& why) {
    using namespace scenario_values;
    const std::string& v = entry.value;
    bool ok = true;
    if (entry.key == "spi_chip") {
        const auto family = SpiFamilyNamed(v);
        ok = family.has_value();
        if (ok) {
            chip.family = *family;
        } else {
            why = "spi_chip is sst, sst-word, winbond, pmc, macronix, spansion, st or atmel";
        }
    } else if (entry.key == "spi_id") {
        std::vector<std::uint8_t> bytes;
        ok = HexBytes(v, 2, bytes, why);
        if (ok) chip.maker = bytes[0], chip.device = bytes[1];
    } else if (entry.key == "spi_size") {
        std::uint32_t size = 0;
        // Sizes are whole multiples of 64 KiB: "512K" is 8 blocks and passes, while "100K" is
        // refused.
        ok = Size(v, size, why) && size > 0 && size % (64 * 1024) == 0;
        if (ok) {
            chip.size = size;
        } else if (why.empty()) {
            why = "a chip size is a nonzero multiple of 64K";
        }
    } else if (entry.key == "spi_protected") {
        ok = Bool(v, chip.protectedAtStart, why);
    } else if (entry.key == "spi_stuck_address") {
        std::uint64_t address = 0;
        ok = Unsigned(v, 0xFFFFFFFF, address, why);
        if (ok) chip.faults.stuckAddress = static_cast<std::uint32_t>(address);
    } else if (entry.key == "spi_erase_never_finishes") {
        ok = Bool(v, chip.faults.eraseNeverFinishes, why);
    } else if (entry.key == "spi_corrupt_reads") {
        std::uint64_t count = 0;
        ok = Unsigned(v, 0xFFFFFFFF, count, why);
        if (ok) chip.faults.corruptReads = static_cast<std::uint32_t>(count);
    } else {
        // An unknown key leaves `chip` and `why` untouched.
        return ScenarioKey::NotMine;
    }
    return ok ? ScenarioKey::Taken : ScenarioKey::Refused;
}

}  // namespace sim
