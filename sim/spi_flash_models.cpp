/*
 * Builds the configuration of a serial flash chip by family. Two helpers supply the shared setup
 * of the SST parts and of the page-programming parts, and SpiFlashModel picks one, or starts from
 * the defaults, then overrides the name, erase opcodes, protection mask and timings per family.
 * The size is applied last, so every family takes the caller's size. SpiFamilyNamed maps a
 * scenario's family name to the enumeration.
 */
#include "sim/spi_flash_models.h"

#include <array>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t k4K = 4 * 1024;
constexpr std::uint32_t k32K = 32 * 1024;
constexpr std::uint32_t k64K = 64 * 1024;
constexpr std::uint8_t kReadId = 0x90;         // address 0, then maker and device, alternating
constexpr std::uint8_t kSignature = 0xAB;      // three dummy bytes, then the device byte
constexpr std::uint8_t kJedecId = 0x9F;        // maker, memory type, capacity
constexpr std::uint8_t kAtmelProductId = 0x15;  // three dummy bytes, then maker and device

// SST parts program one byte per 0x02 and accept 0x50 before a status write. Their power-up status
// 0x1C sets protection bits inside the mask 0x3C, so program and erase are refused until the
// status register is rewritten. A status write takes no modelled time.
SpiFlashConfig Sst(std::uint8_t maker, std::uint8_t device) {
    SpiFlashConfig config;
    // SST answers its read-ID opcodes with the pair, after the address bytes.
    config.ids = {{kReadId, 3, {maker, device}}, {kSignature, 3, {maker, device}}, {kJedecId, 0, {maker, 0x25, device}}};
    config.erases = {{0x20, k4K}, {0x52, k32K}, {0xD8, k64K}, {0x60, 0}, {0xC7, 0}};
    config.pageProgram = false;
    config.enableWriteStatusOpcode = true;
    config.protectionMask = 0x3C;
    config.initialStatus = 0x1C;
    config.timing.sectorEraseSeconds = 25e-3;
    config.timing.blockEraseSeconds = 25e-3;
    config.timing.chipEraseSeconds = 50e-3;
    config.timing.writeStatusSeconds = 0.0;
    // The newer parts start AAI with 0xAD; the 080B continues with it, the 040B with 0xAF.
    if (device == 0x8E) {
        config.aaiOpcodes = {0xAD};
    } else if (device == 0x8D) {
        config.aaiOpcodes = {0xAD, 0xAF};
    } else {
        // Any device byte other than 0x8E or 0x8D gets 0xAF alone; because each listed opcode both
        // starts and continues AAI, 0x8D accepts either.
        config.aaiOpcodes = {0xAF};
    }
    return config;
}

// These parts keep the defaults: page programming, protection mask 0x1C and power-up status 0, so
// they start unprotected. The signature opcode returns only the device byte, and `jedecType`
// becomes the middle JEDEC byte.
SpiFlashConfig PageChip(std::uint8_t maker, std::uint8_t device, std::uint8_t jedecType) {
    SpiFlashConfig config;
    config.ids = {{kReadId, 3, {maker, device}}, {kSignature, 3, {device}}, {kJedecId, 0, {maker, jedecType, device}}};
    config.erases = {{0x20, k4K}, {0xD8, k64K}, {0x60, 0}, {0xC7, 0}};
    return config;
}

}  // namespace

SpiFlashConfig SpiFlashModel(SpiFamily family, std::uint8_t maker, std::uint8_t device, std::uint32_t size) {
    SpiFlashConfig config;
    switch (family) {
        case SpiFamily::SstAai:
            config = Sst(maker, device);
            config.name = "SST AAI";
            break;
        case SpiFamily::SstWordAai:
            config = Sst(maker, device);
            config.name = "SST AAI word";
            // This replaces the device-dependent choice made by Sst, so every word part uses 0xAD
            // only.
            config.aaiOpcodes = {0xAD};
            config.aaiBytes = 2;
            break;
        case SpiFamily::Winbond:
            config = PageChip(maker, device, 0x30);
            config.name = "Winbond";
            config.timing.chipEraseSeconds = 1.5;
            break;
        case SpiFamily::Pmc:
            config = PageChip(maker, device, 0x9D);
            config.name = "PMC";
            // This list replaces the helper's, so PMC loses 0x20 and 0x60 and erases 4 KiB with
            // 0xD7.
            config.erases = {{0xD7, k4K}, {0xD8, k64K}, {0xC7, 0}};
            config.protectionMask = 0x0C;
            config.timing.chipEraseSeconds = 1.0;
            break;
        case SpiFamily::Macronix:
            config = PageChip(maker, device, 0x20);
            config.name = "Macronix";
            config.protectionMask = 0x3C;
            // Longer than a 3-second status wait: the chip erase of a slow part.
            config.timing.chipEraseSeconds = 4.0;
            break;
        case SpiFamily::Spansion:
            config = PageChip(maker, device, 0x02);
            config.name = "Spansion";
            config.erases = {{0xD8, k64K}, {0x60, 0}, {0xC7, 0}};
            break;
        case SpiFamily::St:
            // ST and Atmel start from the defaults, with page programming, no AAI and, for ST, the
            // default protection mask.
            config.name = "ST";
            config.ids = {{kSignature, 3, {device}}, {kJedecId, 0, {maker, 0x20, device}}};
            config.erases = {{0xD8, k64K}, {0xC7, 0}};
            config.timing.chipEraseSeconds = 3.0;
            break;
        case SpiFamily::Atmel:
            config.name = "Atmel";
            config.ids = {{kAtmelProductId, 3, {maker, device}}};
            config.erases = {{0x52, k32K}, {0x62, 0}};
            config.protectionMask = 0x0C;
            break;
    }
    // The size is set after the switch, so the helpers' default of 0 never survives.
    config.size = size;
    return config;
}

std::optional<SpiFamily> SpiFamilyNamed(const std::string& name) {
    static const std::array<std::pair<const char*, SpiFamily>, 8> kNames = {{
        {"sst", SpiFamily::SstAai},
        {"sst-word", SpiFamily::SstWordAai},
        {"winbond", SpiFamily::Winbond},
        {"pmc", SpiFamily::Pmc},
        {"macronix", SpiFamily::Macronix},
        {"spansion", SpiFamily::Spansion},
        {"st", SpiFamily::St},
        {"atmel", SpiFamily::Atmel},
    }};
    // Matching is exact and case-sensitive: "sst" finds SstAai, while "SST" gives none.
    for (const auto& [text, family] : kNames) {
        if (name == text) return family;
    }
    return std::nullopt;
}

}  // namespace sim
