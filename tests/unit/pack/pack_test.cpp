// Packing a manifest into an executable and reading it back with the program's own decoder.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "common/config_decoder.h"
#include "common/image_store.h"
#include "common/empty_regions.h"
#include "common/packaging_scheme.h"
#include "manifest.h"
#include "pack_folder.h"
#include "packer.h"

namespace {

namespace fs = std::filesystem;

// Adds to the scratch folder a fake program with empty regions and reproducible random images.
class PackTest : public pack_test::PackFolderTest {
protected:
    // An executable-like file: code before, the empty regions, data after; with a stray copy of
    // the first KEY text in front, as a program's string table could hold.
    void WriteFakeExecutable(const std::string& name) const {
        // Code bytes come first. The round trip below finds the configuration block at offset
        // 8192, right after these bytes.
        std::vector<std::uint8_t> file(8192, 0xCC);
        const std::string stray = "FW_CONSTRAINTS=";
        // The stray KEY text sits at offset 1000. If FindRegions took it for the start of the
        // regions, the round trip would not report the configuration block at 8192.
        std::copy(stray.begin(), stray.end(), file.begin() + 1000);
        // The regions are built on the heap. They hold the image area, which the failure cases
        // show to be 4 MiB.
        auto regions = std::make_unique<common::EmbeddedRegions>();
        // FillEmptyRegions writes the placeholder contents the packer searches for and then
        // overwrites.
        common::FillEmptyRegions(*regions);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(regions.get());
        file.insert(file.end(), bytes, bytes + sizeof(common::EmbeddedRegions));
        // Data after the regions, so they lie inside the file and not at its end.
        file.insert(file.end(), 4096, 0x90);
        Write(name, file);
    }

    // A fixed seed gives the same bytes on every run. Random content makes a missed scramble or
    // cipher show up as a difference.
    static std::vector<std::uint8_t> RandomImage(std::size_t size, unsigned seed) {
        std::mt19937 generator(seed);
        std::vector<std::uint8_t> image(size);
        for (auto& byte : image) byte = static_cast<std::uint8_t>(generator());
        return image;
    }

};

// A block, two revision rules, two image slots and one executable. [rule 2.3] lands in
// RevisionRules[1][2] and is dumped as "slot 2 entry 3": group and entry are counted from 1 here
// and from 0 in the array.
const char* kManifest = R"(# two drive variants, images stored enciphered
[block]
banner = TEST UPDATE
post_write_step = yes
version = 2.1
title = Drive Firmware Update
date = 2026/12/12
model = "VENDORX DVD-RW XY05  "
constraints = 4096
tray_cycles = 2
edition = -10
options = 101111000110110110100011001100
flags = 0xC3
encipher = yes
key_seed = 99

[rule 1.1]
low = 1.00
high = 1.04
vendor = VENDORX
product = DVD-RW XY05
[rule 2.3]
low = 0.0!
high = 0.0~
vendor = VENDORX
product = DVD-RW XY0A
extra = ABC

[slot 1]
image = first.bin
class = P
kind = B
new_revision = 1.05
new_boot_revision = B1.02
slot_block_seed = 5
[slot 2]
image = second.bin
kind = space
new_revision = 2.00
scramble = no
start = 2097152

[exe EXE_WIN7_X64]
file = flasher.exe
)";

TEST_F(PackTest, RoundTripGivesTheSameOptionsAndImages) {
    const auto first = RandomImage(1024 * 1024, 1);
    // Seven bytes past a round size, so the last stretch of slot 2 is a partial block.
    const auto second = RandomImage(131072 + 7, 2);
    Write("first.bin", first);
    Write("second.bin", second);
    Write("flasher.exe", {'M', 'Z', 1, 2, 3});
    WriteText("manifest.ini", kManifest);
    WriteFakeExecutable("zerfin.exe");
    const auto original = Read("zerfin.exe");
    // The fake program gets execute bits so the test can check that the packed output keeps them.
    const auto executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(Path("zerfin.exe"), executable);

    std::string error;
    ASSERT_TRUE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("packed.exe"), error)) << error;
    EXPECT_EQ(Read("zerfin.exe"), original);  // the input stays as it was
#ifndef _WIN32
    EXPECT_EQ(fs::status(Path("packed.exe")).permissions(), executable);  // a packaged program still runs
#endif

    auto packed = Read("packed.exe");
    const auto regions = pack::FindRegions(packed);
    ASSERT_TRUE(regions);
    // The configuration block is found at the offset where WriteFakeExecutable placed the regions,
    // past the stray KEY text at 1000.
    EXPECT_EQ(regions->config, 8192u);
    auto& block = common::ConfigBlockAt({packed.data() + regions->config, sizeof(common::ConfigBlock)});
    auto& area = common::ExecutableAreaAt({packed.data() + regions->executables, sizeof(common::ExecutableArea)});

    common::FlashOptions options;
    common::ConfigError refusal;
    ASSERT_TRUE(common::DecodeConfigBlock(block, options, refusal)) << refusal.message;
    EXPECT_EQ(options.Edition, -10);
    EXPECT_EQ(options.Language, 1);
    EXPECT_EQ(options.ImageCount, 2);  // from the slots, whatever the option string said
    EXPECT_TRUE(options.ImagesEnciphered);
    EXPECT_TRUE(options.WarnIfNewer);
    EXPECT_FALSE(options.AutoStart);
    EXPECT_EQ(options.TrayCycles, 2);
    EXPECT_TRUE(options.MarkDriveMemory);
    EXPECT_TRUE(options.TrayOutBeforeWrite);
    EXPECT_FALSE(options.BootTimeFallback);
    EXPECT_EQ(block.Banner[19], '*');
    EXPECT_EQ(std::string(block.ModelText.data()), "VENDORX DVD-RW XY05  ");
    EXPECT_EQ(std::string(block.RevisionRules[1][2].ExtraCode.data(), 3), "ABC");
    // Untouched entries stay placeholders: "#FLSH", group and entry, and "#" in every other field.
    const common::RevisionRule& unused = block.RevisionRules[0][1];
    EXPECT_EQ(std::string(unused.LowRevision.data(), 7), "#FLSH01");
    for (const char first : {unused.HighRevision[0], unused.Vendor[0], unused.Product[0], unused.ExtraCode[0]})
        EXPECT_EQ(first, '#');

    // ImageStore returns the slot images deciphered, since the manifest sets encipher = yes.
    common::ImageStore images(block, area, options);
    const auto slot1 = common::ImageSlotAt(block, 1);
    const auto slot2 = common::ImageSlotAt(block, 2);
    EXPECT_EQ(slot1.slotClass, 'P');
    EXPECT_EQ(slot1.slotKind, 'B');
    EXPECT_EQ(slot2.slotKind, ' ');
    EXPECT_EQ(slot1.newBootRevision, "B1.02");
    // start = 2097152 in the manifest puts slot 2 exactly 2 MiB into the image area.
    EXPECT_EQ(slot2.start - block.ImageArea.data(), 2097152);

    // Slot 1 was scrambled before it was enciphered: the worker's unscrambling restores it.
    const auto deciphered1 = images.Image(1);
    const auto deciphered2 = images.Image(2);
    std::vector<std::uint8_t> image1(deciphered1.begin(), deciphered1.end());
    EXPECT_NE(image1, first);
    // Scrambling the deciphered bytes once more, with slot 1's block and a key byte from its new
    // revision "1.05", gives back the original image.
    common::ScrambleImage(image1, slot1.slotBlock, common::ScrambleKeyByte(std::span<const char>(block.NewRevisions[0].Value)));
    EXPECT_EQ(image1, first);
    // Slot 2 is packed with scramble = no, so deciphering alone gives back its original bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(deciphered2.begin(), deciphered2.end()), second);

    // Executable slot 9 holds the EXE_WIN7_X64 entry, the only one the manifest fills: 5 bytes,
    // with a zero in the byte after them.
    const auto exe = common::ExecutableSlotAt(area, 9);
    EXPECT_EQ(exe.size, 5u);
    EXPECT_EQ(exe.bytes[0], 'M');
    EXPECT_EQ(exe.bytes[5], 0);
}

// A manifest that leaves the options to the packer gets both checks that prove an update; one that
// turns a check off is packed as written, with a warning from the packer and from --dump.
TEST_F(PackTest, TheChecksThatProveAnUpdateAreOnUnlessTurnedOffAndTheDumpWarns) {
    struct Case {
        const char* name;
        std::string options;  // the manifest's "options" line, none when empty
        bool postWriteCheck, verifyRevision;
    };
    // An empty options string leaves the options line out of the manifest, so the packer chooses
    // them.
    const Case cases[] = {
        {"packer's default", "", true, true},
        {"post-write check off", "options = 000000000000000000000010000000\n", false, true},
        {"both off", "options = 000000000000000000000000000000\n", false, false},
    };
    Write("image.bin", RandomImage(4096, 7));
    WriteFakeExecutable("zerfin.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass rewrites the manifest and overwrites packed.exe, so one fake program serves
        // every case.
        WriteText("manifest.ini", "[block]\n" + c.options + "[slot 1]\nimage = image.bin\nnew_revision = 1.06\n");
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("packed.exe"), error, &warnings))
            << error;
        auto packed = Read("packed.exe");
        const auto regions = pack::FindRegions(packed);
        ASSERT_TRUE(regions);
        const auto& block = common::ConfigBlockAt({packed.data() + regions->config, sizeof(common::ConfigBlock)});
        const auto& area = common::ExecutableAreaAt({packed.data() + regions->executables, sizeof(common::ExecutableArea)});
        common::FlashOptions options;
        common::ConfigError refusal;
        // DecodeConfigBlock takes the block by non-const reference. Decoding a heap copy leaves
        // the packed bytes that DumpRegions reads as they were packed.
        auto copy = std::make_unique<common::ConfigBlock>(block);
        ASSERT_TRUE(common::DecodeConfigBlock(*copy, options, refusal)) << refusal.message;
        EXPECT_EQ(options.PostWriteCheck, c.postWriteCheck);
        EXPECT_EQ(options.VerifyRevision, c.verifyRevision);

        // One warning per check turned off: "both off" expects 2, "post-write check off" expects
        // 1, the default 0.
        const std::size_t off = (c.postWriteCheck ? 0u : 1u) + (c.verifyRevision ? 0u : 1u);
        EXPECT_EQ(warnings.size(), off);
        const std::string dump = pack::DumpRegions(block, area);
        EXPECT_EQ(dump.find("WARNING: the post-write check") != std::string::npos, !c.postWriteCheck) << dump;
        EXPECT_EQ(dump.find("WARNING: the revision check") != std::string::npos, !c.verifyRevision) << dump;
    }
}

// "backup = yes" turns option 30 on, and so does an options line with "1" there; the dump shows it.
TEST_F(PackTest, TheBackupOptionIsPackedAndDumped) {
    struct Case {
        std::string lines;
        bool backup;
    };
    // The options line has a 1 as its 30th and last character, which is option 30. "backup = no"
    // must leave it off like an absent line.
    const Case cases[] = {
        {"", false},
        {"backup = yes\n", true},
        {"options = 000000000000000001000010000001\n", true},
        {"backup = no\n", false},
    };
    Write("image.bin", RandomImage(4096, 7));
    WriteFakeExecutable("zerfin.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteText("manifest.ini", "[block]\n" + c.lines + "[slot 1]\nimage = image.bin\nnew_revision = 1.06\n");
        std::string error;
        ASSERT_TRUE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("packed.exe"), error)) << error;
        auto packed = Read("packed.exe");
        const auto regions = pack::FindRegions(packed);
        ASSERT_TRUE(regions);
        const auto& block = common::ConfigBlockAt({packed.data() + regions->config, sizeof(common::ConfigBlock)});
        const auto& area = common::ExecutableAreaAt({packed.data() + regions->executables, sizeof(common::ExecutableArea)});
        common::FlashOptions options;
        common::ConfigError refusal;
        auto copy = std::make_unique<common::ConfigBlock>(block);
        ASSERT_TRUE(common::DecodeConfigBlock(*copy, options, refusal)) << refusal.message;
        EXPECT_EQ(options.BackupBeforeWrite, c.backup);
        const std::string dump = pack::DumpRegions(block, area);
        // The dump names the option with yes or no, so both settings are looked for.
        EXPECT_NE(dump.find(c.backup ? "BackupBeforeWrite yes" : "BackupBeforeWrite no"), std::string::npos) << dump;
    }
}

TEST_F(PackTest, DumpShowsTheDecodedBlock) {
    Write("first.bin", RandomImage(4096, 3));
    Write("second.bin", RandomImage(4096, 4));
    Write("flasher.exe", {'M', 'Z'});
    WriteText("manifest.ini", kManifest);
    WriteFakeExecutable("zerfin.exe");
    std::string error;
    // The input and the output are the same path: the program is packed in place and then read
    // back.
    ASSERT_TRUE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("zerfin.exe"), error)) << error;
    auto packed = Read("zerfin.exe");
    const auto regions = pack::FindRegions(packed);
    ASSERT_TRUE(regions);
    const auto text = pack::DumpRegions(common::ConfigBlockAt({packed.data() + regions->config, sizeof(common::ConfigBlock)}),
                                        common::ExecutableAreaAt({packed.data() + regions->executables,
                                                                  sizeof(common::ExecutableArea)}));
    EXPECT_NE(text.find("ImageCount 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Edition -10"), std::string::npos) << text;
    // Rule [2.3] of the manifest shows up with both revision bounds quoted.
    EXPECT_NE(text.find("slot 2 entry 3: \"0.0!\" .. \"0.0~\""), std::string::npos) << text;
    EXPECT_NE(text.find("new revision \"1.05\""), std::string::npos) << text;
    EXPECT_NE(text.find("EXE_WIN7_X64: 2 bytes"), std::string::npos) << text;
}

TEST_F(PackTest, BadManifestsAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[block]\ncolour = red\n", "manifest.ini:2: unknown key 'colour'"},
        {"[block]\noptions = 0101\n", "manifest.ini:2: 'options' needs exactly 30 characters"},
        {"[block]\nedition = 300\n", "manifest.ini:2: 'edition' must lie between -128 and 127"},
        {"[block]\n\n[slot 5]\n", "manifest.ini:3: 'slot' must lie between 1 and 4"},
        {"[rule 1.9]\n", "manifest.ini:1: a rule section is [rule G.E]"},
        {"[slot 2]\nimage = a.bin\n", "slots must be numbered 1 to N without gaps"},
        {"[exe EXE_MSDOS]\n", "unknown executable slot 'EXE_MSDOS'"},
        {"[slot 1]\nimage = a.bin\nclass = Q\n", "manifest.ini:3: 'class' is one of B, S, P, E"},
    };
    for (const auto& c : cases) {
        WriteText("manifest.ini", c.text);
        // A fresh Manifest for each case, so nothing read from one case carries into the next.
        pack::Manifest manifest;
        std::string error;
        EXPECT_FALSE(pack::ReadManifest(Path("manifest.ini"), manifest, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(PackTest, FailuresLeaveEveryFileAsItWas) {
    WriteFakeExecutable("zerfin.exe");
    const auto original = Read("zerfin.exe");
    struct Case {
        const char* manifest;
        const char* expected;
    } cases[] = {
        // 4 MiB fits only when stored plain: the extra cipher block has no room.
        {"[block]\nencipher = yes\n[slot 1]\nimage = big.bin\n", "does not fit in the 4 MiB image area"},
        {"[slot 1]\nimage = big.bin\n[slot 2]\nimage = big.bin\n", "does not fit in the 4 MiB image area"},
        {"[slot 1]\nimage = missing.bin\n", "missing.bin: cannot be opened"},
        {"[block]\noptions = 0000Y0000000000000000000000000\n[slot 1]\nimage = big.bin\n",
         "the program would refuse this configuration"},
        // The serial-flash path writes the image as it stands: no scrambled slot.
        {"[block]\noptions = 000000000000000000010000000000\n[slot 1]\nimage = small.bin\n",
         "slot 1: the serial-flash path writes the image as it stands; pack it with scramble = no"},
        {"[block]\noptions = 000000000000000000010000000000\n[slot 1]\nimage = small.bin\nscramble = no\n"
         "[slot 2]\nimage = small.bin\n",
         "slot 2: the serial-flash path writes the image as it stands; pack it with scramble = no"},
    };
    // big.bin is exactly 4 MiB, so it fits the image area only plain and alone, as the first two
    // cases show.
    Write("small.bin", std::vector<std::uint8_t>(4096, 0x22));
    Write("big.bin", std::vector<std::uint8_t>(4 * 1024 * 1024, 0x11));
    for (const auto& c : cases) {
        WriteText("manifest.ini", c.manifest);
        std::string error;
        // The output is the input itself, so any partial write would show as a changed zerfin.exe
        // on the next line.
        EXPECT_FALSE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("zerfin.exe"), error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(Read("zerfin.exe"), original) << c.manifest;
        // The temporary file next to the output must be gone after a failure as well.
        EXPECT_FALSE(fs::exists(Path("zerfin.exe.packing")));
    }

    // The same images packed plain are taken.
    WriteText("manifest.ini", "[block]\noptions = 000000000000000000010000000000\n[slot 1]\nimage = small.bin\n"
                              "scramble = no\n");
    std::string plainError;
    EXPECT_TRUE(pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("plain.exe"), plainError))
        << plainError;

    // 100000 random bytes with no empty regions in them stand for a program the packer does not
    // know.
    Write("notepad.exe", RandomImage(100000, 9));
    WriteText("manifest.ini", "[block]\n");
    std::string error;
    EXPECT_FALSE(pack::PackExecutable(Path("manifest.ini"), Path("notepad.exe"), Path("out.exe"), error));
    EXPECT_NE(error.find("no configuration block found"), std::string::npos) << error;
    // A refused pack creates no output at all.
    EXPECT_FALSE(fs::exists(Path("out.exe")));
}

// Every input is taken only when it is a regular file: a folder, a pipe, a device or a file far
// beyond any program is refused by name, before anything is read from it (a pipe would block, a
// device would never end).
TEST_F(PackTest, InputsThatAreNotRegularFilesAreRefusedByName) {
    WriteFakeExecutable("zerfin.exe");
    Write("small.bin", std::vector<std::uint8_t>(4096, 0x22));
    fs::create_directory(Path("folder"));
    struct Kind {
        std::string path;
        const char* refusal;
    };
    std::vector<Kind> kinds{{Path("folder"), "it is a folder, not a regular file"}};
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    kinds.push_back({Path("pipe"), "it is a pipe, not a regular file"});
    kinds.push_back({"/dev/zero", "it is a character device, not a regular file"});
#endif
    {
        // Makes an empty file and grows it one byte past kLargestInput without writing data.
        std::ofstream(Path("huge.bin")).flush();
        fs::resize_file(Path("huge.bin"), pack::kLargestInput + 1);  // sparse: costs no space
        kinds.push_back({Path("huge.bin"), "more than the 256 MiB the packer takes"});
    }
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.path);
        // Every refusal names the path, then "cannot be read: ", then the reason for this kind.
        const std::string expected = kind.path + ": cannot be read: ";
        // Shared check for each role: packing failed, the error names the path and the reason, and
        // no out.exe was left.
        auto refused = [&](const std::string& role, bool packed, const std::string& error) {
            EXPECT_FALSE(packed) << role;
            EXPECT_NE(error.find(expected), std::string::npos) << role << ": " << error;
            EXPECT_NE(error.find(kind.refusal), std::string::npos) << role << ": " << error;
            EXPECT_FALSE(fs::exists(Path("out.exe"))) << role;
        };
        std::string error;
        WriteText("manifest.ini", "[slot 1]\nimage = small.bin\nscramble = no\n");
        // The same refused path is tried in turn as the manifest, the program, an image and a
        // package to dump.
        refused("manifest", pack::PackExecutable(kind.path, Path("zerfin.exe"), Path("out.exe"), error), error);
        error.clear();
        refused("program", pack::PackExecutable(Path("manifest.ini"), kind.path, Path("out.exe"), error), error);
        error.clear();
        WriteText("manifest.ini", "[slot 1]\nimage = " + kind.path + "\nscramble = no\n");
        refused("image", pack::PackExecutable(Path("manifest.ini"), Path("zerfin.exe"), Path("out.exe"), error), error);
        error.clear();
        std::vector<std::uint8_t> bytes;
        refused("package to dump", pack::ReadFile(kind.path, bytes, error), error);
        // A refused read leaves the output vector empty.
        EXPECT_TRUE(bytes.empty());
    }
}

#ifdef ZERFIN_EXE_PATH
// The product's own executable carries its regions where the packer finds them.
TEST_F(PackTest, PacksTheBuiltProduct) {
    // The real build's executable replaces the fake one; the test is compiled only when the build
    // passes its path in ZERFIN_EXE_PATH.
    Write("first.bin", RandomImage(256 * 1024, 5));
    Write("second.bin", RandomImage(1000, 6));
    Write("flasher.exe", {'M', 'Z'});
    WriteText("manifest.ini", kManifest);
    std::string error;
    ASSERT_TRUE(pack::PackExecutable(Path("manifest.ini"), ZERFIN_EXE_PATH, Path("packed.exe"), error)) << error;
    auto packed = Read("packed.exe");
    const auto regions = pack::FindRegions(packed);
    ASSERT_TRUE(regions);
    auto& block = common::ConfigBlockAt({packed.data() + regions->config, sizeof(common::ConfigBlock)});
    common::FlashOptions options;
    common::ConfigError refusal;
    ASSERT_TRUE(common::DecodeConfigBlock(block, options, refusal)) << refusal.message;
    EXPECT_EQ(options.ImageCount, 2);
    EXPECT_EQ(options.Edition, -10);
}
#endif

}  // namespace
