#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/frm_main_vantor.h"
#include "app/run_switches.h"
#include "common/config_decoder.h"
#include "common/editions.h"
#include "common/empty_regions.h"

namespace app {

using common::EditionOf;
using common::PlaceholderRule;
using common::RevisionRule;
using common::SetNumberEntry;
using common::kImageAreaSize;
using common::kRuleGroups;
using common::kRulesPerGroup;

namespace {

constexpr std::size_t kTagLength = 16;
constexpr std::uint64_t kAcceptedKiB[] = {128, 256, 320, 512, 1024, 2048};

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool IsTagByte(std::uint8_t byte) { return byte >= 0x21 && byte <= 0x7E; }

// The identification template is a standard inquiry data block; position i of the scan is its
// byte 5, so the signature lies in the five bytes before i and the texts after it.
struct TemplateShape {
    std::size_t revisionOffset;  // from i
    std::size_t lastOffset;      // last byte read, from i
};
constexpr TemplateShape kPatternA{.revisionOffset = 27, .lastOffset = 30};
constexpr TemplateShape kPatternB{.revisionOffset = 26, .lastOffset = 29};
constexpr std::size_t kProductOffset = 11;
constexpr std::size_t kProductLength = 16;
constexpr std::size_t kRevisionLength = 4;

// CD/DVD device, removable, version 0, response format "2", "1" or "!", additional length.
bool MatchesPatternA(const std::uint8_t* b, std::size_t i) {
    const std::uint8_t length = b[i - 1];
    const std::uint8_t format = b[i - 2];
    return (length == 0x1F || length == 0x5B || length == 0x8B) && (format == '2' || format == '1' || format == '!') &&
           b[i - 3] == 0 && b[i - 4] == 0x80 && b[i - 5] == 5;
}

bool MatchesPatternB(const std::uint8_t* b, std::size_t i) {
    return b[i - 2] == '3' && b[i - 3] == '2' && b[i - 4] == 0 && b[i - 5] == 0x80;
}

bool IsDecimalDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Inquiry templates of the boot code and development builds carry revisions that are not the
// firmware's own: one starting with "0", one ending in three digits, or the "BOOT" product.
bool IsRejectedCandidate(const std::uint8_t* revision, const std::uint8_t* product) {
    if (revision[0] == '0') return true;
    if (std::all_of(revision + 1, revision + kRevisionLength, IsDecimalDigit)) return true;
    std::string_view name(reinterpret_cast<const char*>(product), kProductLength);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name == "BOOT";
}

}  // namespace

std::size_t AcceptedImageLength(std::uint64_t size, const std::vector<std::uint8_t>& lastBytes) {
    std::uint64_t length = 0;
    if (lastBytes.size() == kTagLength && std::all_of(lastBytes.begin(), lastBytes.end(), IsTagByte)) {
        length = size;
    } else {
        const std::uint64_t kib = size / 1024;
        if (std::find(std::begin(kAcceptedKiB), std::end(kAcceptedKiB), kib) != std::end(kAcceptedKiB))
            length = kib * 1024;
    }
    // A tagged file larger than the image area would run past it; it is refused like a size
    // that is not accepted.
    return length <= kImageAreaSize ? static_cast<std::size_t>(length) : 0;
}

CommandLineOutcome CommandLine::ParseCommandLine(const std::vector<std::string>& allArguments) {
    // The check-only and report switches first, so that the report's file is never an image.
    RunSwitches runSwitches;
    const std::vector<std::string> arguments = TakeRunSwitches(allArguments, runSwitches);
    options_.CheckOnly = runSwitches.checkOnly;
    bool restoreFileNext = false;
    for (const auto& argument : arguments) {
        const std::string upper = UpperCase(argument);
        // Firmware backup and restore: "/BACKUP", and "/RESTORE" with the backup file after it.
        if (restoreFileNext) {
            options_.RestoreFile = argument;
            restoreFileNext = false;
            continue;
        }
        if (upper == "/BACKUP") {
            options_.BackupBeforeWrite = true;
            continue;
        }
        if (upper == "/RESTORE") {
            options_.RestoreFile = std::string();  // a restore, even when no file follows
            restoreFileNext = true;
            continue;
        }
        if (upper == "/S") {
            options_.Silent = true;
            continue;
        }
        if (upper == "/DEBUG") {
            options_.AutoCloseMessages = false;
            continue;
        }
        if (upper == "/F") {
            options_.RefuseSameVersion = false;
            options_.ForceFlash = true;
            continue;
        }
        if (upper == "/LOG") {
            options_.LogEnabled = true;
            continue;
        }
        if (upper == "/?" && EditionOf(options_.Edition).helpSwitches) return CommandLineOutcome::ShowHelpAndEnd;
        if (upper == "/STAYCLOSED" && EditionOf(options_.Edition).helpSwitches) {
            options_.StayClosed = true;
            continue;
        }
        // The wizard edition's verification run: the remaining parameters are the wizard's.
        if (EditionOf(options_.Edition).wizard && arguments.size() == 3 && arguments.front() == kVantorCheckArgument) break;
        if (files_.Exists(argument) && !LoadExternalImage(argument)) return CommandLineOutcome::EndRun;
    }
    return CommandLineOutcome::Continue;
}

bool CommandLine::LoadExternalImage(const std::string& path) {
    std::uint64_t size = 0;
    if (!files_.Size(path, size)) return false;
    std::vector<std::uint8_t> lastBytes;
    const std::uint64_t tagStart = size >= kTagLength ? size - kTagLength : 0;
    if (!files_.ReadAt(path, tagStart, kTagLength, lastBytes)) return false;
    const std::size_t length = AcceptedImageLength(size, lastBytes);
    if (length == 0) return false;

    std::vector<std::uint8_t> image;
    if (!files_.ReadAt(path, 0, length, image)) return false;
    std::copy(image.begin(), image.end(), block_.ImageArea.begin());

    // The image lands at the start of the area, so slot 1 starts there whatever the build
    // configured for its embedded image.
    SetNumberEntry(block_.ImageStarts[0], 0);
    SetNumberEntry(block_.ImageSizes[0], static_cast<std::uint32_t>(image.size()));
    options_.ImageCount = 1;
    options_.ExternalImage = true;
    ScanImageRevision(image.size());
    ResetRevisionRules();
    return true;
}

void CommandLine::ScanImageRevision(std::size_t size) {
    size = std::min(size, kImageAreaSize);
    const std::uint8_t* b = block_.ImageArea.data();
    auto& newRevision = block_.NewRevisions[0].Value;
    // The revision takes the first four bytes of NEW_FW1's value; the rest is cleared so the
    // value reads as exactly that revision.
    auto writeRevision = [&](const std::uint8_t* revision) {
        newRevision.fill('\0');
        std::memcpy(newRevision.data(), revision, kRevisionLength);
    };
    auto fits = [size](std::size_t i, const TemplateShape& shape) { return i + shape.lastOffset < size; };

    for (std::size_t i = 5; fits(i, kPatternB); ++i) {
        if (MatchesPatternA(b, i)) {
            if (!fits(i, kPatternA)) continue;
            const std::uint8_t* revision = b + i + kPatternA.revisionOffset;
            writeRevision(revision);
            if (!IsRejectedCandidate(revision, b + i + kProductOffset)) return;
            continue;
        }
        if (MatchesPatternB(b, i)) {
            writeRevision(b + i + kPatternB.revisionOffset);
            return;
        }
    }
}

void CommandLine::ResetRevisionRules() {
    for (std::size_t g = 0; g < kRuleGroups; ++g) {
        for (std::size_t e = 0; e < kRulesPerGroup; ++e) {
            auto& rule = block_.RevisionRules[g][e];
            if (rule.LowRevision[0] == '#') continue;
            const RevisionRule placeholder = PlaceholderRule(g, e);
            rule.LowRevision = placeholder.LowRevision;
            rule.HighRevision = placeholder.HighRevision;
            rule.Vendor = placeholder.Vendor;
            rule.Product = placeholder.Product;
        }
    }
}

}  // namespace app
