#pragma once
// The content of the regions in a build that no packaging tool has filled yet: the KEY texts at
// their offsets (the packaging tool finds the regions by them), placeholder revision rules,
// empty image slots and empty executable slots. Used for the executable's own initialiser and for
// blocks that tests and the packaging tool build in memory.

#include "common/config_block.h"

namespace common {

// A NUL-padded text field of N bytes; the text may fill it completely (no terminator then).
template <std::size_t N>
constexpr TextField<N> Field(std::string_view text) {
    TextField<N> field{};
    for (std::size_t i = 0; i < text.size() && i < N; ++i) field[i] = text[i];
    return field;
}

// "#FLSH" + group digit + entry digit, every other field "#": a rule that matches nothing by itself.
constexpr RevisionRule PlaceholderRule(std::size_t group, std::size_t entry) {
    RevisionRule rule{};
    rule.LowRevision = Field<8>("#FLSH");
    rule.LowRevision[5] = static_cast<char>('0' + group);
    rule.LowRevision[6] = static_cast<char>('0' + entry);
    rule.HighRevision = Field<8>("#");
    rule.Vendor = Field<12>("#");
    rule.Product = Field<20>("#");
    rule.ExtraCode = Field<4>("#");
    return rule;
}

constexpr std::array<std::array<RevisionRule, kRulesPerGroup>, kRuleGroups> PlaceholderRules() {
    std::array<std::array<RevisionRule, kRulesPerGroup>, kRuleGroups> rules{};
    for (std::size_t g = 0; g < kRuleGroups; ++g)
        for (std::size_t e = 0; e < kRulesPerGroup; ++e) rules[g][e] = PlaceholderRule(g, e);
    return rules;
}

constexpr NumberEntry EmptyNumberEntry(std::string_view key, char slotDigit) {
    NumberEntry entry{};
    entry.Key = Field<11>(key);
    for (auto& c : entry.Key)
        if (c == '#') c = slotDigit;
    entry.Digits = Field<10>("0000000000");
    return entry;
}

constexpr std::array<NumberEntry, kImageSlots> EmptyImageStarts() {
    return {EmptyNumberEntry("BIN_START#=", '1'), EmptyNumberEntry("BIN_START#=", '2'),
            EmptyNumberEntry("BIN_START#=", '3'), EmptyNumberEntry("BIN_START#=", '4')};
}

// Class "B" (no family rules) and kind " " in every size key.
constexpr std::array<NumberEntry, kImageSlots> EmptyImageSizes() {
    return {EmptyNumberEntry("BIN_SIZE# =", '1'), EmptyNumberEntry("BIN_SIZE# =", '2'),
            EmptyNumberEntry("BIN_SIZE# =", '3'), EmptyNumberEntry("BIN_SIZE# =", '4')};
}

constexpr std::array<NewRevisionEntry, kImageSlots> EmptyNewRevisions() {
    std::array<NewRevisionEntry, kImageSlots> entries{};
    for (std::size_t n = 0; n < kImageSlots; ++n) {
        entries[n].Key = Field<8>("NEW_FW#=");
        entries[n].Key[6] = static_cast<char>('1' + n);
        entries[n].Value = Field<8>("N/A     ");
    }
    return entries;
}

constexpr std::array<NewBootRevisionEntry, kImageSlots> EmptyNewBootRevisions() {
    std::array<NewBootRevisionEntry, kImageSlots> entries{};
    for (std::size_t n = 0; n < kImageSlots; ++n) {
        entries[n].Key = Field<12>("NEW_BOOTFW#=");
        entries[n].Key[10] = static_cast<char>('1' + n);
        entries[n].Value = Field<8>("N/A");
    }
    return entries;
}

constexpr TextField<298> EmptyExeSizes() {
    TextField<298> sizes{};
    std::size_t at = 0;
    for (auto key : kExeSizeKeys) {
        for (char c : key) sizes[at++] = c;
        for (int d = 0; d < 10; ++d) sizes[at++] = '0';
        sizes[at++] = '\0';
    }
    return sizes;
}

constexpr std::array<ExeSlot<kExeSlotSize>, kExeSlotCount> EmptyExeSlots() {
    std::array<ExeSlot<kExeSlotSize>, kExeSlotCount> slots{};
    for (std::size_t i = 0; i < kExeSlotCount; ++i) slots[i].Name = Field<32>(kExeSlotNames[i]);
    return slots;
}

inline constexpr std::string_view kConstraintsKey = "FW_CONSTRAINTS=";
inline constexpr std::string_view kTrayKey = "TRAY_OUT_IN_NO=";
inline constexpr std::string_view kOptionKey = "PARA_OPT=";

// The whole empty configuration head and executable area. Only the named fields are
// listed; the image area, the slot blocks and the executable bodies stay zero.
#define ZERFIN_EMPTY_CONFIG_BLOCK                                                     \
    {                                                                                 \
        .Banner = ::common::Field<21>("ZERFIN DRIVE UPDATE "),                           \
        .VersionText = ::common::Field<13>("0.0"),                                      \
        .ModelText = ::common::Field<65>("(no drive model)"),                           \
        .ConstraintsKey = ::common::Field<15>(::common::kConstraintsKey),                   \
        .Constraints = ::common::Field<18>("4096"),                                     \
        .TrayKey = ::common::Field<15>(::common::kTrayKey),                                 \
        .TrayCycles = ::common::Field<3>("00"),                                         \
        .RevisionRules = ::common::PlaceholderRules(),                                   \
        .OptionKey = ::common::Field<9>(::common::kOptionKey),                              \
        .Options = ::common::Field<30>("000000000000000000000000000000"),               \
        .ImageStarts = ::common::EmptyImageStarts(),                                     \
        .ImageSizes = ::common::EmptyImageSizes(),                                       \
        .NewRevisions = ::common::EmptyNewRevisions(),                                   \
        .NewBootRevisions = ::common::EmptyNewBootRevisions(),                           \
    }

#define ZERFIN_EMPTY_EXECUTABLE_AREA                                                  \
    {                                                                                 \
        .ExeSlots = ::common::EmptyExeSlots(),                                           \
        .CopyFileWin7 = {.Name = ::common::Field<32>(::common::kExeSlotNames[10])},         \
        .CopyFile2k8 = {.Name = ::common::Field<32>(::common::kExeSlotNames[11])},          \
        .Sizes = ::common::EmptyExeSizes(),                                              \
    }

// Writes the empty content into regions allocated elsewhere (tests, the packaging tool).
void FillEmptyRegions(EmbeddedRegions& regions);

}  // namespace common
