/*
 * Turns the packaged configuration block into FlashOptions and checks it, stopping at the first
 * bad field with a field name and message in ConfigError. Decoding also writes into the block:
 * each revision rule gets NUL terminators, so the block must be writable. Digit fields are read by
 * DecimalField and written back as ten zero-padded digits. The slot accessors lay ImageSlot and
 * ExecutableSlot views over the same bytes, which ConfigBlockAt and ExecutableAreaAt reinterpret
 * in place. ImageKey gathers a 16-byte key from the executable area's key table.
 */
#include "common/config_decoder.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/packaging_scheme.h"

namespace common {
namespace {

// Stops at the first NUL, or takes the whole field when it has none.
std::string_view TextOf(std::span<const char> field) {
    auto end = std::find(field.begin(), field.end(), '\0');
    return {field.data(), static_cast<std::size_t>(end - field.begin())};
}

std::string_view TrimSpacesAndControls(std::string_view text) {
    // The cast makes bytes 0x80 and above count as text, while controls and the space count as
    // blank.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class OptionKind { Int, Bool };

// Option string positions (1-based) and where each lands; reserved positions are absent.
struct OptionPosition {
    int position;
    OptionKind kind;
    // Only one of the two member pointers is set; `kind` says which one DecodeConfigBlock writes
    // through.
    int FlashOptions::*intField;
    bool FlashOptions::*boolField;
};

constexpr OptionPosition Int(int position, int FlashOptions::*field) { return {position, OptionKind::Int, field, nullptr}; }
constexpr OptionPosition Bool(int position, bool FlashOptions::*field) { return {position, OptionKind::Bool, nullptr, field}; }

constexpr OptionPosition kOptionPositions[] = {
    Int(1, &FlashOptions::Language),
    Bool(3, &FlashOptions::WarnIfNewer),
    Bool(4, &FlashOptions::CheckDiscAndTray),
    Bool(5, &FlashOptions::WriteBootCode),
    Bool(6, &FlashOptions::RebootAfterUpdate),
    Bool(7, &FlashOptions::AutoStart),
    Bool(8, &FlashOptions::ExitAfterUpdate),
    Int(9, &FlashOptions::NoticeLevel),
    Int(10, &FlashOptions::ImageCount),
    Bool(11, &FlashOptions::UseMtkDriver),
    Bool(12, &FlashOptions::ListUpdatableOnly),
    Bool(13, &FlashOptions::ShowSuccessMessage),
    Bool(14, &FlashOptions::ShowRebootDialog),
    Bool(16, &FlashOptions::WarnIfSame),
    Bool(17, &FlashOptions::RefuseSameVersion),
    Bool(18, &FlashOptions::PostWriteCheck),
    Bool(19, &FlashOptions::CheckPower),
    Bool(20, &FlashOptions::UseSerialFlash),
    Bool(21, &FlashOptions::CheckOemTag),
    Bool(22, &FlashOptions::SkipAdminCheck),
    Bool(23, &FlashOptions::VerifyRevision),
    Bool(25, &FlashOptions::AutoCloseMessages),
    Bool(26, &FlashOptions::ForceFlash),
    Bool(27, &FlashOptions::Unattended),
    Int(28, &FlashOptions::CloseMessageSeconds),
    Bool(29, &FlashOptions::ImagesEnciphered),
};

// One bit of OptionFlags[0] and the flag it sets. For example, flags 0x21 set MarkDriveMemory and
// InstallerMode.
struct FlagBit {
    int bit;
    bool FlashOptions::*field;
};

// Bit 2 is not read.
constexpr FlagBit kFlagBits[] = {
    {0, &FlashOptions::MarkDriveMemory}, {1, &FlashOptions::FinalVendorCommand},
    {3, &FlashOptions::BootTimeFallback}, {4, &FlashOptions::SkipFamilyRules},
    {5, &FlashOptions::InstallerMode},    {6, &FlashOptions::RestartDeviceAfterUpdate},
    {7, &FlashOptions::TrayOutBeforeWrite},
};

// Visible ASCII is quoted; anything else is shown in hex, so a NUL reads as "byte 0x00". Negative
// signed chars fail the first test and take the hex branch.
std::string Printable(char c) {
    char text[16];
    if (c > ' ' && c < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
    return text;
}

// Returns false so callers can end with `return Refuse(...)`.
bool Refuse(ConfigError& error, std::string field, std::string message) {
    error.field = std::move(field);
    error.message = std::move(message);
    return false;
}

bool AllDigits(std::span<const char> digits) { return std::all_of(digits.begin(), digits.end(), IsDigit); }

std::string SlotField(const char* name, int slot) { return std::string(name) + std::to_string(slot); }

// Slots 1..ImageCount must lie inside the image area, counting the extra block the
// deciphering touches when the images are stored enciphered.
bool CheckImageBounds(const ConfigBlock& block, const FlashOptions& options, ConfigError& error) {
    for (int slot = 1; slot <= options.ImageCount; ++slot) {
        const auto& start = block.ImageStarts[slot - 1].Digits;
        const auto& size = block.ImageSizes[slot - 1].Digits;
        if (!AllDigits(start))
            return Refuse(error, SlotField("BIN_START", slot),
                          "The image start of slot " + std::to_string(slot) + " is not a ten-digit number.");
        if (!AllDigits(size))
            return Refuse(error, SlotField("BIN_SIZE", slot),
                          "The image size of slot " + std::to_string(slot) + " is not a ten-digit number.");
        const std::uint64_t first = DecimalField(start);
        const std::uint64_t length = DecimalField(size);
        // For enciphered images the length counted is CipheredLength(length) rather than the
        // stored size.
        const std::uint64_t touched = options.ImagesEnciphered ? CipheredLength(length) : length;
        // Both values are at most 0xFFFFFFFF, so the 64-bit sum cannot overflow. Ending exactly at
        // the area's end passes: start 4194000 with size 304 reaches 4194304.
        if (first + touched > kImageAreaSize)
            return Refuse(error, SlotField("BIN_SIZE", slot),
                          "Image " + std::to_string(slot) + " (start " + std::to_string(first) + ", size " +
                              std::to_string(length) + ") does not fit in the 4 MiB image area.");
    }
    return true;
}

}  // namespace

ConfigBlock& ConfigBlockAt(std::span<std::uint8_t> bytes) {
    static_assert(alignof(ConfigBlock) == 1);
    // The alignment of 1 lets any byte address hold the structure.
    return *reinterpret_cast<ConfigBlock*>(bytes.data());
}

ExecutableArea& ExecutableAreaAt(std::span<std::uint8_t> bytes) {
    static_assert(alignof(ExecutableArea) == 1);
    return *reinterpret_cast<ExecutableArea*>(bytes.data());
}

// Reads up to the first non-digit, so "12a4" gives 12 and a leading non-digit gives 0.
std::uint32_t DecimalField(std::span<const char> digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) break;
        // Clamping at every step keeps value * 10 + 9 far inside 64 bits and caps the result at
        // 0xFFFFFFFF.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFu);
    }
    return static_cast<std::uint32_t>(value);
}

void SetNumberEntry(NumberEntry& entry, std::uint32_t value) {
    char digits[16];
    // Every 32-bit value fits in exactly ten zero-padded digits. Only those ten are copied, not
    // the terminator that snprintf adds.
    std::snprintf(digits, sizeof digits, "%010lu", static_cast<unsigned long>(value));
    std::copy_n(digits, entry.Digits.size(), entry.Digits.begin());
    entry.Nul[0] = '\0';
}

// On refusal `options` holds whatever was decoded up to that point.
bool DecodeConfigBlock(ConfigBlock& block, FlashOptions& options, ConfigError& error) {
    options = FlashOptions{};

    options.ExtendedRevisions = false;
    for (auto& group : block.RevisionRules) {
        for (auto& rule : group) {
            // Forcing byte 7 to NUL caps each revision text at seven characters for everything
            // that reads it later.
            rule.LowRevision[7] = '\0';
            rule.HighRevision[7] = '\0';
            const auto low = TrimSpacesAndControls(TextOf(rule.LowRevision));
            // A low revision longer than four characters, after trimming, marks the rules as
            // extended unless it contains "#FLS".
            if (low.size() > 4 && low.find("#FLS") == std::string_view::npos) options.ExtendedRevisions = true;
        }
    }

    options.CurrentImage = block.ImageArea.data();
    options.Edition = static_cast<std::int8_t>(block.Edition[0]);

    for (const auto& option : kOptionPositions) {
        // Each listed position must hold a digit. An integer option takes the digit's value; a
        // boolean is true for any non-zero digit.
        const char c = block.Options[option.position - 1];
        if (!IsDigit(c))
            return Refuse(error, "PARA_OPT position " + std::to_string(option.position),
                          "Option " + std::to_string(option.position) + " of the configuration holds " + Printable(c) +
                              " where a digit belongs.");
        const int value = c - '0';
        if (option.kind == OptionKind::Int)
            options.*option.intField = value;
        else
            options.*option.boolField = value != 0;
    }
    // Options are single digits, so the interval is at most 9000 ms.
    options.CloseTimerInterval = static_cast<std::uint32_t>(options.CloseMessageSeconds) * 1000;
    // Only the character '1' turns backups on; any other digit leaves them off.
    options.BackupBeforeWrite = block.Options[kBackupOptionPosition - 1] == '1';

    for (const auto& flag : kFlagBits) options.*flag.field = (block.OptionFlags[0] >> flag.bit) & 1;

    options.LogEnabled = false;
    // Keeps the decoded boot-code choice apart from later changes to WriteBootCode.
    options.WriteBootCodeDefault = options.WriteBootCode;
    options.TrayCycles = static_cast<int>(DecimalField(block.TrayCycles));
    options.CurrentImageSize = 0;

    // ImageCount is a single digit (0 to 9), but only four slots exist. A count of 0 passes with
    // no bounds checks.
    if (options.ImageCount > static_cast<int>(kImageSlots))
        return Refuse(error, "ImageCount",
                      "The configuration names " + std::to_string(options.ImageCount) +
                          " firmware images; at most 4 are possible.");
    return CheckImageBounds(block, options, error);
}

// slot is 1-based and must be 1 to 4.
ImageSlot ImageSlotAt(ConfigBlock& block, int slot) {
    const std::size_t n = static_cast<std::size_t>(slot - 1);
    ImageSlot image{.slotBlock = block.SlotBlocks[n]};
    const std::uint32_t start = DecimalField(block.ImageStarts[n].Digits);
    // An out-of-range start is clamped to the area's end, so the pointer never leaves the array.
    image.start = block.ImageArea.data() + std::min<std::size_t>(start, kImageAreaSize);
    image.size = DecimalField(block.ImageSizes[n].Digits);
    image.newRevision = std::string(TextOf(block.NewRevisions[n].Value));
    // Only the first seven characters of the boot revision are taken, fewer if a NUL comes
    // earlier.
    image.newBootRevision = std::string(TextOf(std::span<const char>(block.NewBootRevisions[n].Value).first(7)));
    // The class and kind are the marker bytes at positions 0 and 9 of the size entry's key.
    image.slotClass = block.ImageSizes[n].Key[0];
    image.slotKind = block.ImageSizes[n].Key[9];
    return image;
}

namespace {

// Offset of the digits of size entry `index` inside the executable area's size list.
std::size_t ExeSizeDigitsOffset(std::size_t index) {
    std::size_t offset = 0;
    // Each earlier entry is its key, ten digits and a NUL. For index 1: 12 + 11 + 12 = 35. All
    // twelve entries add up to the field's 298 bytes.
    for (std::size_t i = 0; i < index; ++i) offset += kExeSizeKeys[i].size() + 11;
    return offset + kExeSizeKeys[index].size();
}

}  // namespace

// index must be below 12: 10 selects CopyFileWin7, 11 selects CopyFile2k8, and its size entry is
// read with the same index.
ExecutableSlot ExecutableSlotAt(const ExecutableArea& area, std::size_t index) {
    ExecutableSlot slot;
    if (index < kExeSlotCount)
        slot.bytes = {reinterpret_cast<const std::uint8_t*>(&area.ExeSlots[index]), kExeSlotSize};
    else if (index == kExeSlotCount)
        slot.bytes = {reinterpret_cast<const std::uint8_t*>(&area.CopyFileWin7), kCopyFileSlotSize};
    else
        slot.bytes = {reinterpret_cast<const std::uint8_t*>(&area.CopyFile2k8), kCopyFileSlotSize};
    // The size is read from the text list, not from the slot's contents.
    slot.size = DecimalField(std::span<const char>(area.Sizes).subspan(ExeSizeDigitsOffset(index), 10));
    return slot;
}

bool SetExecutableSize(ExecutableArea& area, std::size_t index, std::uint32_t size) {
    if (index >= kExeSizeKeys.size()) return false;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010lu", static_cast<unsigned long>(size));
    // Only the ten digits are overwritten; the key text and the NUL after them stay as they are.
    std::copy_n(digits, 10, area.Sizes.begin() + static_cast<std::ptrdiff_t>(ExeSizeDigitsOffset(index)));
    return true;
}

std::array<std::uint8_t, 16> ImageKey(const ExecutableArea& area) {
    std::array<std::uint8_t, 16> key{};
    const std::size_t start = area.KeyTable[kKeyStartPosition];
    // Reads every kKeyStride-th byte of the table, starting at the byte that kKeyStartPosition
    // points to. The modulo wraps the walk around the 256-byte table.
    for (std::size_t k = 0; k < key.size(); ++k) key[k] = area.KeyTable[(start + k * kKeyStride) % kKeyTableSize];
    return key;
}

}  // namespace common
