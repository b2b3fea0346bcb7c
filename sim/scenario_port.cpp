/*
 * Reads a [port <base> master|slave] section into a unit on the machine's port bus. The argument
 * is checked first. Each entry is then offered to the serial flash chip reader and, when that
 * reader does not own it, to Key, which fills the IdeUnitConfig. Only after every entry has parsed
 * is a channel added at the base and the unit attached, with a serial flash placed on it when any
 * spi_ key appeared.
 */
#include "sim/scenario_port.h"

#include <set>
#include <sstream>

#include "sim/scenario_spi_flash.h"
#include "sim/scenario_values.h"

namespace sim {

namespace {

using namespace scenario_values;

// Parses one non-chip key into the unit's configuration; false with the reason for an unknown key
// or a bad value.
bool Key(const std::string& key, const std::string& v, IdeUnitConfig& config, std::string& why) {
    std::uint64_t number = 0;
    if (IsInquiryTextKey(key)) return PutInquiryTextKey(key, v, config.identity, why);
    if (key == "kind") {
        why = "kind is atapi or ata_disk";
        if (v != "atapi" && v != "ata_disk") return false;
        config.kind = v == "atapi" ? IdeUnitConfig::Kind::Atapi : IdeUnitConfig::Kind::AtaDisk;
        return true;
    }
    if (key == "flash_mode") {
        if (!Byte(v, config.flashModeStatus, why)) return false;
        // The byte is read first, then held to 0x71 through 0x73; `why` is set before the range
        // test so that a refusal carries it.
        why = "flash_mode is the status the controller shows in flash mode: 0x71, 0x72 or 0x73";
        return config.flashModeStatus >= 0x71 && config.flashModeStatus <= 0x73;
    }
    if (key == "unlock_needed") return Bool(v, config.flashModeNeedsUnlock, why);
    if (key == "flash_mode_entry_try") {
        // At most 1000 tries.
        if (!Unsigned(v, 1000, number, why)) return false;
        config.flashModeEntryTries = static_cast<std::uint32_t>(number);
        return true;
    }
    if (key == "hang_after_commands") {
        if (!Unsigned(v, 0xFFFFFFFF, number, why)) return false;
        config.hangAfterCommands = static_cast<std::uint32_t>(number);
        return true;
    }
    if (key == "inquiry_never_answers") return Bool(v, config.inquiryNeverAnswers, why);
    if (key == "never_enters_flash_mode") return Bool(v, config.neverEntersFlashMode, why);
    if (key == "drq_during_reset") return Bool(v, config.drqDuringReset, why);
    why = "unknown key";
    return false;
}

}  // namespace

bool LoadPortUnit(const IniSection& section, Machine& machine, const ScenarioFail& fail) {
    std::istringstream words(section.argument);
    std::string baseText, position, rest;
    words >> baseText >> position;
    std::uint64_t base = 0;
    // The base is one to four hexadecimal digits read in full, so "1F0Z" is refused by the `used`
    // check. Base + 8 must stay within the 16-bit port space, so "FFF8" passes and "FFF9" does
    // not.
    bool baseOk = !baseText.empty() && baseText.size() <= 4;
    try {
        std::size_t used = 0;
        if (baseOk) base = std::stoull(baseText, &used, 16);
        baseOk = baseOk && used == baseText.size() && base + 8 <= 0x10000;
    } catch (const std::exception&) {
        baseOk = false;
    }
    // A third word after the position is refused too.
    if (!baseOk || (position != "master" && position != "slave") || (words >> rest))
        return fail(section.line, "", "a port section is [port <hexadecimal base> master|slave]");

    sim::DriveConfig drive;
    IdeUnitConfig config;
    // The identity starts from a default DriveConfig.
    config.identity = IdentityFromConfig(drive);
    std::set<std::string> seen;
    SpiChipScenario chip;
    bool hasChip = false;
    for (const auto& entry : section.entries) {
        if (!seen.insert(entry.key).second) return fail(entry.line, entry.key, "given twice");
        std::string why;
        // Chip keys are tried first; NotMine falls through to Key.
        switch (TakeSpiChipKey(entry, chip, why)) {
            case ScenarioKey::Taken: hasChip = true; continue;
            case ScenarioKey::Refused: return fail(entry.line, entry.key, why);
            case ScenarioKey::NotMine: break;
        }
        if (!Key(entry.key, entry.value, config, why)) return fail(entry.line, entry.key, why);
    }
    // Master is drive 0, slave drive 1.
    IdeUnit& unit = machine.portBus().AddChannel(static_cast<std::uint16_t>(base)).Attach(position == "master" ? 0 : 1, config, machine.clock());
    if (hasChip) {
        SpiFlash& flash = unit.PlaceSpiFlash(chip.Config());
        flash.Faults() = chip.faults;
    }
    return true;
}

}  // namespace sim
