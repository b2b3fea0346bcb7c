#pragma once
// The two fixed-layout regions in the executable's initialised data that the packaging tool
// fills before the program ships: the configuration block (texts, drive identification rules,
// options, image slot descriptors and the 4 MiB image area) and the executable area (native
// boot-time programs and the key table). Every field is a byte array, so the structures have
// no padding and can be laid over any byte buffer of the right size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace common {

inline constexpr std::size_t kImageSlots = 4;
inline constexpr std::size_t kRuleGroups = 4;
inline constexpr std::size_t kRulesPerGroup = 8;
inline constexpr std::size_t kImageAreaSize = 4 * 1024 * 1024;
inline constexpr std::size_t kSlotBlockSize = 1024;
inline constexpr std::size_t kOptionCount = 30;

template <std::size_t N>
using TextField = std::array<char, N>;

struct RevisionRule {
    TextField<8> LowRevision;
    TextField<8> HighRevision;
    TextField<12> Vendor;
    TextField<20> Product;
    TextField<4> ExtraCode;
};

// "BIN_START1=" + 10 digits + NUL, and "BIN_SIZE1B=" (markers at bytes 0 and 9) + 10 digits + NUL.
struct NumberEntry {
    TextField<11> Key;
    TextField<10> Digits;
    TextField<1> Nul;
};

struct NewRevisionEntry {
    TextField<8> Key;  // "NEW_FW1="
    TextField<8> Value;
};

struct NewBootRevisionEntry {
    TextField<12> Key;  // "NEW_BOOTFW1="
    TextField<8> Value;
};

struct ConfigBlock {
    TextField<21> Banner;
    TextField<13> VersionText;
    TextField<15> UnusedText1;
    TextField<64> WindowTitle;
    TextField<12> BuildDate;
    TextField<32> UnusedText2;
    TextField<65> ModelText;
    TextField<15> ConstraintsKey;  // "FW_CONSTRAINTS="
    TextField<1> ConstraintsGap;
    TextField<18> Constraints;
    TextField<15> TrayKey;  // "TRAY_OUT_IN_NO="
    TextField<3> TrayCycles;
    std::array<std::array<RevisionRule, kRulesPerGroup>, kRuleGroups> RevisionRules;
    TextField<9> OptionKey;  // "PARA_OPT="
    std::array<std::uint8_t, 1> Edition;  // a signed byte, not a digit
    TextField<kOptionCount> Options;
    std::array<std::uint8_t, 1> OptionFlags;
    TextField<1> OptionNul;
    std::array<NumberEntry, kImageSlots> ImageStarts;
    std::array<NumberEntry, kImageSlots> ImageSizes;
    std::array<NewRevisionEntry, kImageSlots> NewRevisions;
    std::array<NewBootRevisionEntry, kImageSlots> NewBootRevisions;
    std::array<std::array<std::uint8_t, kSlotBlockSize>, kImageSlots> SlotBlocks;
    std::array<std::uint8_t, kImageAreaSize> ImageArea;
};

inline constexpr std::size_t kExeSlotCount = 10;
inline constexpr std::size_t kExeSlotSize = 262'144;
inline constexpr std::size_t kCopyFileSlotSize = 8'192;
inline constexpr std::size_t kKeyTableSize = 256;

// An executable slot. An empty one begins with its own name and is otherwise zero; a filled one
// is program bytes from its first byte on. The name field only keeps the layout's initialiser small.
template <std::size_t Size>
struct ExeSlot {
    TextField<32> Name;
    std::array<std::uint8_t, Size - 32> Body;
};

struct ExecutableArea {
    std::array<ExeSlot<kExeSlotSize>, kExeSlotCount> ExeSlots;
    ExeSlot<kCopyFileSlotSize> CopyFileWin7;
    ExeSlot<kCopyFileSlotSize> CopyFile2k8;
    TextField<298> Sizes;  // twelve "KEY=" + 10 digits + NUL entries, in slot order
    std::array<std::uint8_t, kKeyTableSize> KeyTable;
};

// Both regions as they stand in the executable: the image area is followed by 64 zero bytes
// and then the executable area.
struct EmbeddedRegions {
    ConfigBlock Config;
    std::array<std::uint8_t, 64> Gap;
    ExecutableArea Executables;
};

static_assert(sizeof(RevisionRule) == 52);
static_assert(sizeof(NumberEntry) == 22);
static_assert(offsetof(ConfigBlock, Banner) == 0x000);
static_assert(offsetof(ConfigBlock, VersionText) == 0x015);
static_assert(offsetof(ConfigBlock, UnusedText1) == 0x022);
static_assert(offsetof(ConfigBlock, WindowTitle) == 0x031);
static_assert(offsetof(ConfigBlock, BuildDate) == 0x071);
static_assert(offsetof(ConfigBlock, UnusedText2) == 0x07D);
static_assert(offsetof(ConfigBlock, ModelText) == 0x09D);
static_assert(offsetof(ConfigBlock, ConstraintsKey) == 0x0DE);
static_assert(offsetof(ConfigBlock, ConstraintsGap) == 0x0ED);
static_assert(offsetof(ConfigBlock, Constraints) == 0x0EE);
static_assert(offsetof(ConfigBlock, TrayKey) == 0x100);
static_assert(offsetof(ConfigBlock, TrayCycles) == 0x10F);
static_assert(offsetof(ConfigBlock, RevisionRules) == 0x112);
static_assert(offsetof(ConfigBlock, OptionKey) == 0x792);
static_assert(offsetof(ConfigBlock, Edition) == 0x79B);
static_assert(offsetof(ConfigBlock, Options) == 0x79C);
static_assert(offsetof(ConfigBlock, OptionFlags) == 0x7BA);
static_assert(offsetof(ConfigBlock, OptionNul) == 0x7BB);
static_assert(offsetof(ConfigBlock, ImageStarts) == 0x7BC);
static_assert(offsetof(ConfigBlock, ImageSizes) == 0x814);
static_assert(offsetof(ConfigBlock, NewRevisions) == 0x86C);
static_assert(offsetof(ConfigBlock, NewBootRevisions) == 0x8AC);
static_assert(offsetof(ConfigBlock, SlotBlocks) == 0x8FC);
static_assert(offsetof(ConfigBlock, ImageArea) == 0x18FC);
static_assert(sizeof(ConfigBlock) == 0x18FC + kImageAreaSize);
static_assert(sizeof(ExeSlot<kExeSlotSize>) == kExeSlotSize);
static_assert(offsetof(ExecutableArea, CopyFileWin7) == 0x280000);
static_assert(offsetof(ExecutableArea, CopyFile2k8) == 0x282000);
static_assert(offsetof(ExecutableArea, Sizes) == 0x284000);
static_assert(offsetof(ExecutableArea, KeyTable) == 0x28412A);
static_assert(sizeof(ExecutableArea) == 0x28412A + kKeyTableSize);
static_assert(offsetof(EmbeddedRegions, Executables) == sizeof(ConfigBlock) + 64);

// Names of the executable slots and the keys of their size entries, in slot order.
inline constexpr std::array<std::string_view, 12> kExeSlotNames = {
    "EXE_XP_X86",    "EXE_XP_X64",    "EXE_2003_X86",      "EXE_2003_X64",     "EXE_VISTA_X86", "EXE_VISTA_X64",
    "EXE_2008_X86",  "EXE_2008_X64",  "EXE_WIN7_X86",      "EXE_WIN7_X64",     "EXE_COPYFILE_WIN7", "EXE_COPYFILE_2K8",
};
inline constexpr std::array<std::string_view, 12> kExeSizeKeys = {
    "XP_X86_SIZE=",   "XP_X64_SIZE=",   "2003_X86_SIZE=", "2003_X64_SIZE=", "VISTA_X86_SIZE=", "VISTA_X64_SIZE=",
    "2008_X86_SIZE=", "2008_X64_SIZE=", "WIN7_X86_SIZE=", "WIN7_X64_SIZE=", "COPYFILE_SIZE=",  "COPYF2K8_SIZE=",
};

// Lays the structures over raw bytes (a block built in memory, or the regions found in an
// executable file). The span must be at least the structure's size.
ConfigBlock& ConfigBlockAt(std::span<std::uint8_t> bytes);
ExecutableArea& ExecutableAreaAt(std::span<std::uint8_t> bytes);


}  // namespace common
