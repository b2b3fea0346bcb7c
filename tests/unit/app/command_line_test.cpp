/*
 * Tests of the command-line reader, driven through a fixture that builds an app::CommandLine over
 * a BlockFixture's block, a FlashOptions and the system file seam, with a temporary folder for the
 * files it is given. Parameterised tables cover the switches of each edition, which external image
 * files are taken and how many of their bytes, and the scan for the new revision inside the image
 * area. Single tests cover the rule reset, the order of several files and the backup and restore
 * switches. Each test judges only the outcome ParseCommandLine returns and what is left in the
 * options and the block afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/block_builder.h"
#include "synthetic_firmware.h"
#include "tests/support/temp_directory.h"

namespace {

using app::CommandLineOutcome;
using testing_support::BlockFixture;
using testing_support::TempDirectory;
using Bytes = std::vector<std::uint8_t>;

// A standard inquiry block as drives carry it in their firmware: device type 5 (CD/DVD),
// removable, version 0, the response format and additional length, flags, then vendor (8),
// product (16) and revision (4).
Bytes InquiryTemplate(std::string_view revision, std::string_view product, std::uint8_t format = '2',
                      std::uint8_t length = 0x1F, std::uint8_t deviceType = 5) {
    // 36 bytes, the revision in the last four.
    return image_maker::TemplateBytes({.vendor = "MAKER",
                                       .product = std::string(product),
                                       .revision = std::string(revision),
                                       .deviceType = deviceType,
                                       .responseFormat = format,
                                       .additionalLength = length});
}

// The second shape: removable, version 0, "2", "3", then the revision 26 bytes after the signature.
Bytes ShortTemplate(std::string_view revision) {
    // The 5-byte signature, 26 filler spaces and the 4 revision bytes give 35 bytes, the revision
    // at offsets 31 to 34; copy_n reads four characters, so `revision` must have at least four.
    Bytes bytes(5 + 26 + 4, ' ');
    const std::uint8_t signature[] = {0x80, 0x00, '2', '3', 0x00};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    std::copy_n(revision.begin(), 4, bytes.begin() + 5 + 26);
    return bytes;  // 35 bytes
}

// A template and the offset in the image area where Place copies it.
struct Placed {
    std::size_t offset;
    Bytes bytes;
};

// The members are built in the order declared, so f, options and dir exist before commandLine
// takes references to the block and the options.
class CommandLineTest : public ::testing::Test {
protected:
    BlockFixture f;
    common::FlashOptions options;
    TempDirectory dir;
    app::CommandLine commandLine{f.block(), options, os::SystemFiles()};

    // Slot 1's newRevision is where the scan and an external image leave the revision found; the
    // two helpers below parse the decimal digit fields of entry 0.
    std::string NewRevision() { return common::ImageSlotAt(f.block(), 1).newRevision; }
    std::uint32_t ImageSize() { return common::DecimalField(f.block().ImageSizes[0].Digits); }
    std::uint32_t ImageStart() { return common::DecimalField(f.block().ImageStarts[0].Digits); }

    // Copies a template into the image area, cut at the area's end.
    void Place(const Placed& placed) {
        // The length is cut to what is left after the offset, so the offset must not exceed the
        // area size. Example: a 36-byte inquiry template at size - 35 copies 35 bytes and drops
        // its last revision byte.
        auto& area = f.block().ImageArea;
        const std::size_t length = std::min(placed.bytes.size(), area.size() - placed.offset);
        std::copy_n(placed.bytes.begin(), length, area.begin() + placed.offset);
    }

    // The file goes through the same system file seam the reader uses; a failed write fails the
    // test, though the path is still returned.
    std::string WriteFile(const std::string& name, const Bytes& content) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(os::SystemFiles().WriteAll(path, content));
        return path;
    }
};

// ---- Reading the switches ----

struct SwitchCase {
    // The flags are the values expected in the options after parsing; outcome is what
    // ParseCommandLine must return.
    const char* name;
    std::vector<std::string> arguments;
    int edition;
    CommandLineOutcome outcome;
    bool silent, autoClose, forceFlash, refuseSame, log, stayClosed;
};

// Lets gtest print a failing case by its name instead of dumping its fields.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchTest : public CommandLineTest, public ::testing::WithParamInterface<SwitchCase> {};

// AutoCloseMessages and RefuseSameVersion start true, so a case expecting false for them shows
// that one of its switches cleared them. No argument in the table names an existing file, so
// ExternalImage must stay false.
TEST_P(SwitchTest, AppliesTheSwitchesOfItsEdition) {
    const auto& c = GetParam();
    options.Edition = static_cast<std::int8_t>(c.edition);
    options.AutoCloseMessages = true;
    options.RefuseSameVersion = true;
    EXPECT_EQ(commandLine.ParseCommandLine(c.arguments), c.outcome);
    EXPECT_EQ(options.Silent, c.silent);
    EXPECT_EQ(options.AutoCloseMessages, c.autoClose);
    EXPECT_EQ(options.ForceFlash, c.forceFlash);
    EXPECT_EQ(options.RefuseSameVersion, c.refuseSame);
    EXPECT_EQ(options.LogEnabled, c.log);
    EXPECT_EQ(options.StayClosed, c.stayClosed);
    EXPECT_FALSE(options.ExternalImage);
}

// Short names keep each table row on one line.
constexpr auto Go = CommandLineOutcome::Continue;
// In the wizard-check rows, "/VANTORCHECK" stops reading only in edition 2, in upper case, in
// first place and with exactly three parameters; change any of these and "/S" and "/LOG" are
// applied as usual.
constexpr auto Help = CommandLineOutcome::ShowHelpAndEnd;

// Fields:                      outcome silent autoClose force refuse log stayClosed
INSTANTIATE_TEST_SUITE_P(
    CommandLine, SwitchTest,
    ::testing::Values(
        SwitchCase{"NoParameters", {}, 0, Go, false, true, false, true, false, false},
        SwitchCase{"LowerCaseSwitches", {"/s", "/debug", "/f", "/log"}, 0, Go, true, false, true, false, true, false},
        SwitchCase{"MixedCaseLog", {"/Log"}, 0, Go, false, true, false, true, true, false},
        SwitchCase{"LookAlikesAreIgnored", {"/SILENT", "S", "-S", "/LOG2"}, 0, Go, false, true, false, true, false, false},
        SwitchCase{"HelpEndsTheRunInEdition10", {"/?", "/S"}, 10, Help, false, true, false, true, false, false},
        SwitchCase{"HelpIsAFileNameElsewhere", {"/?", "/S"}, 0, Go, true, true, false, true, false, false},
        SwitchCase{"StayClosedInEdition10", {"/stayclosed"}, 10, Go, false, true, false, true, false, true},
        SwitchCase{"StayClosedIgnoredElsewhere", {"/STAYCLOSED"}, 0, Go, false, true, false, true, false, false},
        SwitchCase{"WizardCheckStopsReading", {"/VANTORCHECK", "/S", "/LOG"}, 2, Go, false, true, false, true, false, false},
        SwitchCase{"WizardCheckIsCaseSensitive", {"/vantorcheck", "/S", "/LOG"}, 2, Go, true, true, false, true, true, false},
        SwitchCase{"WizardCheckOnlyInEdition2", {"/VANTORCHECK", "/S", "/LOG"}, 0, Go, true, true, false, true, true, false},
        SwitchCase{"WizardCheckNeedsThreeParameters", {"/VANTORCHECK", "/S", "/LOG", "/F"}, 2, Go, true, true, true, false, true, false},
        SwitchCase{"WizardCheckMustComeFirst", {"/S", "/VANTORCHECK", "/LOG"}, 2, Go, true, true, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- External image: which files are accepted and how much of them is used ----

enum class Tail { Binary, Capitals, CapitalsWithSpace };

// One external-image case: the file's size, the kind of 16-byte tail it ends with, and the number
// of bytes expected in the image area.
struct ImageCase {
    const char* name;
    std::uint64_t fileSize;
    Tail tail;
    std::size_t expectedLength;  // 0: refused
};

// The body is a varying byte pattern so that a shifted or partial copy fails std::equal. The last
// 16 bytes are the tail: Capitals gives 'A' to 'P'; Binary ends in 0x00 and CapitalsWithSpace has
// a space at index 7, so neither is all capitals. The size must be at least 16 or tagStart wraps.
Bytes FileContent(std::uint64_t size, Tail tail) {
    Bytes content(size);
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<std::uint8_t>(k * 31 + k / 251 + 1);
    const std::size_t tagStart = content.size() - 16;
    for (std::size_t k = 0; k < 16; ++k) {
        switch (tail) {
            case Tail::Binary: content[tagStart + k] = static_cast<std::uint8_t>(k == 15 ? 0x00 : 'A' + k); break;
            case Tail::Capitals: content[tagStart + k] = static_cast<std::uint8_t>('A' + k); break;
            case Tail::CapitalsWithSpace: content[tagStart + k] = static_cast<std::uint8_t>(k == 7 ? ' ' : 'A' + k); break;
        }
    }
    return content;
}

// Prints only the case name, as for SwitchCase.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class ExternalImageTest : public CommandLineTest, public ::testing::WithParamInterface<ImageCase> {};

// A refused file must leave the block as it was set up here, start 4096 and size 777 with zeros
// before 4096, and must end the run before "/S" is read. An accepted file must land at offset 0
// with exactly expectedLength bytes copied.
TEST_P(ExternalImageTest, AcceptsTaggedFilesWholeAndOthersByTheirKiBCount) {
    const auto& c = GetParam();
    // A prior image whose start and size differ from every accepted case, so a refusal that
    // changed them would be seen.
    f.SetImage(1, 4096, 777);
    const Bytes content = FileContent(c.fileSize, c.tail);
    const std::string path = WriteFile("firmware.bin", content);

    const auto outcome = commandLine.ParseCommandLine({path, "/S"});
    const auto& area = f.block().ImageArea;
    if (c.expectedLength == 0) {
        EXPECT_EQ(outcome, CommandLineOutcome::EndRun);
        EXPECT_FALSE(options.Silent) << "the rest of the line is not read after a refused file";
        EXPECT_FALSE(options.ExternalImage);
        EXPECT_EQ(options.ImageCount, 0);
        EXPECT_EQ(ImageSize(), 777u);
        EXPECT_EQ(ImageStart(), 4096u);
        EXPECT_TRUE(std::all_of(area.begin(), area.begin() + 4096, [](auto b) { return b == 0; }));
        return;
    }
    EXPECT_EQ(outcome, CommandLineOutcome::Continue);
    EXPECT_TRUE(options.Silent);
    EXPECT_TRUE(options.ExternalImage);
    EXPECT_EQ(options.ImageCount, 1);
    EXPECT_EQ(ImageSize(), c.expectedLength);
    EXPECT_EQ(ImageStart(), 0u) << "the external image lands at the start of the area";
    EXPECT_TRUE(std::equal(content.begin(), content.begin() + c.expectedLength, area.begin()));
    // The byte after the copy is checked only when the area has one; TaggedFillingTheArea uses the
    // whole 4 MiB area.
    if (c.expectedLength < area.size()) {
        EXPECT_EQ(area[c.expectedLength], 0) << "nothing beyond the accepted length";
    }
}

// Untagged files are cut to whole KiB: 300000 bytes is 292 KiB and refused, 1024 KiB + 424 keeps
// 1048576 bytes, 320 KiB + 1000 keeps 327680, and 128 KiB - 1 is only 127 KiB. A tagged file is
// taken whole up to 4 MiB, the size of the area; one byte more is refused.
constexpr std::uint64_t KiB = 1024;
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ExternalImageTest,
    ::testing::Values(ImageCase{"Exactly256KiB", 262'144, Tail::Binary, 262'144},
                      ImageCase{"Of292KiBRefused", 300'000, Tail::Binary, 0},
                      ImageCase{"Of1024KiBPlus424UsesTheFirstMiB", 1024 * KiB + 424, Tail::Binary, 1024 * KiB},
                      ImageCase{"JustBelow128KiBRefused", 128 * KiB - 1, Tail::Binary, 0},
                      ImageCase{"Of320KiB", 320 * KiB + 1000, Tail::Binary, 320 * KiB},
                      ImageCase{"Of2048KiB", 2048 * KiB, Tail::Binary, 2048 * KiB},
                      ImageCase{"TaggedTakenWhole", 1000, Tail::Capitals, 1000},
                      ImageCase{"TaggedOfAcceptedSizeTakenWhole", 256 * KiB + 424, Tail::Capitals, 256 * KiB + 424},
                      ImageCase{"SpaceIsNotATagCharacter", 1000, Tail::CapitalsWithSpace, 0},
                      ImageCase{"TaggedFillingTheArea", 4 * 1024 * KiB, Tail::Capitals, 4 * 1024 * KiB},
                      ImageCase{"TaggedLargerThanTheAreaRefused", 4 * 1024 * KiB + 1, Tail::Capitals, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A name with no file behind it is passed over and "/S" after it still applies. A 3-byte file is
// too short for the 16-byte tail and holds 0 whole KiB, so it ends the run.
TEST_F(CommandLineTest, ShortFilesAndMissingFilesAreHandledQuietly) {
    const std::string tiny = WriteFile("tiny.bin", Bytes{'A', 'B', 'C'});
    EXPECT_EQ(commandLine.ParseCommandLine({dir.File("missing.bin"), "/S"}), CommandLineOutcome::Continue);
    EXPECT_TRUE(options.Silent) << "a parameter naming no file is ignored";
    EXPECT_EQ(commandLine.ParseCommandLine({tiny}), CommandLineOutcome::EndRun) << "3 bytes: no tag, 0 KiB";
    EXPECT_FALSE(options.ExternalImage);
}

// Both rules are filled before parsing, so the "#FLSH" placeholders show that the external image
// reset them; the revision comes from the inquiry template placed at byte 70000.
TEST_F(CommandLineTest, ExternalImageGivesItsRevisionAndResetsTheRules) {
    f.SetRuleLow(0, 0, "XY00");
    f.SetRuleLow(3, 7, "XY0Z");
    Bytes content = FileContent(256 * KiB, Tail::Binary);
    const Bytes inquiry = InquiryTemplate("XY1C", "DVD RW DRIVE");
    std::copy(inquiry.begin(), inquiry.end(), content.begin() + 70'000);
    const std::string path = WriteFile("new.bin", content);

    EXPECT_EQ(commandLine.ParseCommandLine({"/log", path}), CommandLineOutcome::Continue);
    EXPECT_TRUE(options.LogEnabled);
    EXPECT_EQ(NewRevision(), "XY1C");
    const auto& rules = f.block().RevisionRules;
    EXPECT_STREQ(rules[0][0].LowRevision.data(), "#FLSH00");
    EXPECT_STREQ(rules[3][7].LowRevision.data(), "#FLSH37");
}

// The second file is copied over the first from offset 0; its 128 KiB size and its revision
// replace the first's, although the first, at 512 KiB, was larger.
TEST_F(CommandLineTest, TheLastFileWins) {
    Bytes first = FileContent(512 * KiB, Tail::Binary);
    const Bytes firstInquiry = InquiryTemplate("AA1A", "FIRST");
    std::copy(firstInquiry.begin(), firstInquiry.end(), first.begin() + 300'000);
    Bytes second = FileContent(128 * KiB, Tail::Binary);
    const Bytes secondInquiry = InquiryTemplate("BB2B", "SECOND");
    std::copy(secondInquiry.begin(), secondInquiry.end(), second.begin() + 100);
    const std::string firstPath = WriteFile("first.bin", first);
    const std::string secondPath = WriteFile("second.bin", second);

    EXPECT_EQ(commandLine.ParseCommandLine({firstPath, secondPath}), CommandLineOutcome::Continue);
    EXPECT_EQ(ImageSize(), 128 * KiB);
    EXPECT_EQ(NewRevision(), "BB2B");
    const auto& area = f.block().ImageArea;
    EXPECT_TRUE(std::equal(second.begin(), second.end(), area.begin()));
}

// ---- The revision scan ----

struct ScanCase {
    // One scan case: the templates to place, the number of bytes to scan from the start of the
    // area, and the expected NEW_FW1.
    const char* name;
    std::vector<Placed> templates;
    std::size_t size;
    const char* expected;  // NEW_FW1 afterwards; "N/A     " is the value configured
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanTest : public CommandLineTest, public ::testing::WithParamInterface<ScanCase> {};

// The size is passed to ScanImageRevision directly, so these cases need no image fields in the
// block; only the placed templates differ from the fixture's area.
TEST_P(ScanTest, TakesTheFirstAcceptedTemplate) {
    const auto& c = GetParam();
    for (const auto& placed : c.templates) Place(placed);
    commandLine.ScanImageRevision(c.size);
    EXPECT_EQ(NewRevision(), c.expected);
}

// An inquiry template at offset o ends on byte o + 35; the short one on byte o + 34.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ScanTest,
    ::testing::Values(
        ScanCase{"NothingKeepsTheConfiguredValue", {}, 4096, "N/A     "},
        ScanCase{"BootTemplateThenLetterRevision",
                 {{100, InquiryTemplate("BT1A", "BOOT")}, {2000, InquiryTemplate("XY0A", "DVD RW DRIVE")}}, 4096, "XY0A"},
        ScanCase{"RevisionStartingWithZeroSkipped",
                 {{100, InquiryTemplate("0XYZ", "DVD RW DRIVE")}, {200, InquiryTemplate("QZ1B", "DVD RW DRIVE")}}, 4096, "QZ1B"},
        ScanCase{"RejectedCandidateLeavesItsRevision", {{100, InquiryTemplate("A123", "DVD RW DRIVE")}}, 4096, "A123"},
        ScanCase{"FirstAcceptedStopsTheScan",
                 {{100, InquiryTemplate("XY0A", "DVD RW DRIVE")}, {200, InquiryTemplate("ZZ9Z", "DVD RW DRIVE")}}, 4096, "XY0A"},
        ScanCase{"OtherFormatAndLength", {{100, InquiryTemplate("XY0B", "DVD RW DRIVE", '!', 0x8B)}}, 4096, "XY0B"},
        ScanCase{"NotACdDvdDevice", {{100, InquiryTemplate("XY0C", "DVD RW DRIVE", '2', 0x1F, 0x00)}}, 4096, "N/A     "},
        ScanCase{"ShortTemplateHasNoRejections", {{300, ShortTemplate("0123")}}, 4096, "0123"},
        ScanCase{"InquiryEndingOnTheLastByte", {{4096 - 36, InquiryTemplate("XY0D", "DVD RW DRIVE")}}, 4096, "XY0D"},
        ScanCase{"InquiryReachingPastTheImage", {{4096 - 35, InquiryTemplate("XY0E", "DVD RW DRIVE")}}, 4096, "N/A     "},
        ScanCase{"ShortEndingOnTheLastByte", {{4096 - 35, ShortTemplate("XY0F")}}, 4096, "XY0F"},
        ScanCase{"ShortReachingPastTheImage", {{4096 - 34, ShortTemplate("XY0G")}}, 4096, "N/A     "},
        ScanCase{"ImageTooShortForAnyTemplate", {{0, InquiryTemplate("XY0H", "DVD RW DRIVE")}}, 30, "N/A     "}),
    [](const auto& info) { return std::string(info.param.name); });

// Gap[0] stands for the first byte after the area. With the first template cut by Place at its
// last byte, a scan that read one byte too far would give "XY0K" instead of the configured value.
TEST_F(CommandLineTest, ScanNeverLeavesTheImageArea) {
    // A size beyond the area is cut to the area: a template whose last revision byte would be
    // the first byte after the area is not taken.
    const std::size_t areaSize = f.block().ImageArea.size();
    Place({areaSize - 35, InquiryTemplate("XY0J", "DVD RW DRIVE")});
    f.regions->Gap[0] = 'K';
    commandLine.ScanImageRevision(areaSize + 1000);
    EXPECT_EQ(NewRevision(), "N/A     ");

    // Placed one byte earlier, the 36-byte template ends on the last byte of the area and is
    // taken, even with the size still beyond the area.
    Place({areaSize - 36, InquiryTemplate("XY0L", "DVD RW DRIVE")});
    commandLine.ScanImageRevision(areaSize + 1000);
    EXPECT_EQ(NewRevision(), "XY0L");
}

// Rule [1][3] has every field filled and [2][0] starts with '#'. After the reset the filled low
// revision turns into "#FLSH" followed by its two indexes, the high revision, vendor and product
// turn into "#", and the extra code and the '#' rule keep their text.
TEST_F(CommandLineTest, ResetTurnsFilledRulesIntoPlaceholders) {
    auto& rules = f.block().RevisionRules;
    f.SetRuleLow(1, 3, "XY00");
    rules[1][3].HighRevision = common::Field<8>("XY0Z");
    rules[1][3].Vendor = common::Field<12>("MAKER");
    rules[1][3].Product = common::Field<20>("DVD RW DRIVE");
    rules[1][3].ExtraCode = common::Field<4>("ABC");
    f.SetRuleLow(2, 0, "#kept");

    commandLine.ResetRevisionRules();

    EXPECT_STREQ(rules[1][3].LowRevision.data(), "#FLSH13");
    EXPECT_STREQ(rules[1][3].HighRevision.data(), "#");
    EXPECT_STREQ(rules[1][3].Vendor.data(), "#");
    EXPECT_STREQ(rules[1][3].Product.data(), "#");
    EXPECT_EQ(std::string(rules[1][3].ExtraCode.data(), 3), "ABC") << "the extra code is not part of the reset";
    EXPECT_STREQ(rules[2][0].LowRevision.data(), "#kept") << "a rule starting with # is left alone";
    EXPECT_STREQ(rules[0][0].LowRevision.data(), "#FLSH00");
}

}  // namespace

namespace {

// "/BACKUP" and "/RESTORE <file>": the file after "/RESTORE" is the backup, never an external image,
// whatever its case or position; "/RESTORE" at the end still asks for a restore (which then refuses).
TEST_F(CommandLineTest, BackupAndRestoreSwitches) {
    // The backup file has real content, so if it were taken as an external image, ExternalImage
    // would show it.
    const std::string image = dir.File("backup.bin");
    std::ofstream(image, std::ios::binary) << std::string(128 * 1024, 'x');
    struct Case {
        std::vector<std::string> arguments;
        bool backup;
        std::optional<std::string> restore;
    };
    // The last case gives "/RESTORE" with nothing after it: RestoreFile must be an empty string,
    // not nullopt, so a restore is still asked for.
    const Case cases[] = {
        {{"/S"}, false, std::nullopt},
        {{"/backup", "/S"}, true, std::nullopt},
        {{"/Restore", image, "/LOG"}, false, image},
        {{"/LOG", "/BACKUP", "/RESTORE", image}, true, image},
        {{"/RESTORE"}, false, std::string()},
    };
    for (const Case& c : cases) {
        // Each case gets new options and a new reader so no flag carries over from the case
        // before; the failure messages name the case by its first argument.
        common::FlashOptions fresh;
        app::CommandLine line{f.block(), fresh, os::SystemFiles()};
        EXPECT_EQ(line.ParseCommandLine(c.arguments), CommandLineOutcome::Continue);
        EXPECT_EQ(fresh.BackupBeforeWrite, c.backup) << c.arguments.front();
        EXPECT_EQ(fresh.RestoreFile, c.restore) << c.arguments.front();
        EXPECT_FALSE(fresh.ExternalImage) << "the backup was taken as an external image";
    }
}

}  // namespace
