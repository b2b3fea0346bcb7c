// The rules that look into the selected drive, on simulated drives: the firmware-family rule
// (vendor revision letters, revision-code lists, the model text in the flash), the
// hardware-strap rule (registers 0x4814/0x4816 and its two waits), and the loader and board tags
// in the flash's tag area, plain and enciphered.
#include <gtest/gtest.h>

#include "drives/product_lists.h"
#include "tests/support/drives_fixture.h"

namespace drives::testing {
namespace {

namespace lists = product_lists;

// Every drive given flash contents gets this size; the family scan reads forty 128-byte blocks,
// which is 5120 bytes, so everything the scan looks at fits inside it.
constexpr std::uint32_t kFlash = 64 * 1024;
// Offset where the tag tests put the loader and board tags; the drive whose tag starts one byte
// earlier shows that the tag is looked for only here.
constexpr std::uint32_t kTagArea = 0x2FA0;
// Flash ID that makes the strap rule probe; the other IDs in the strap table lead to no 0xDF
// command at all.
constexpr std::array<std::uint8_t, 4> kStrapChip = {0xEF, 0x40, 0x00, 0x16};

// One simulated drive and the two verdicts the family rule must give for it, checked against the
// two slots that RunFamilyCases sets.
struct FamilyCase {
    const char* name;
    sim::DriveConfig drive;
    bool classS;      // verdict for a slot of class "S"
    bool otherClass;  // verdict for a slot of any other class
};

// The config is taken by value, so a base config can be reused; the text is placed at the given
// address in a flash of kFlash bytes.
sim::DriveConfig WithFlash(sim::DriveConfig config, std::uint32_t address, std::string_view text) {
    config.flashSize = kFlash;
    config.flashContents = FlashWith(kFlash, address, text);
    return config;
}

// Adds a fault to commands whose bytes begin with `prefix`, from occurrence `first` to `last`;
// with {0xDF, 0x83}, 6, 6 only the sixth such read fails, which is the read of block 5 when blocks
// count from 0.
sim::DriveConfig Failing(sim::DriveConfig config, std::vector<std::uint8_t> prefix, std::uint32_t first,
                         std::uint32_t last) {
    config.faults.failCommands.push_back({.prefix = std::move(prefix), .first = first, .last = last});
    return config;
}

class DriveChecksTest : public DrivesTest {
protected:
    // Slot 1 of class "S", slot 2 of class "B".
    void RunFamilyCases(std::vector<FamilyCase> cases) {
        // Each case needs its own drive, so the table cannot be longer than the number of drive
        // slots.
        ASSERT_LE(cases.size(), std::size_t{atapi::kDriveSlots});
        // Drives are added in table order, so a case's position is also the drive number passed to
        // SelectDrive.
        for (const FamilyCase& c : cases) AddDrive(c.drive);
        SetSlot(1, 'S', 'B', "ZR16");
        SetSlot(2, 'B', 'B', "ZR16");
        // Start comes after all drives and slots are set up.
        Start();
        for (int slot = 0; slot < static_cast<int>(cases.size()); ++slot) {
            // The rules act on the selected drive, so each case's drive must be selected before
            // its two checks.
            ASSERT_TRUE(device->SelectDrive(slot));
            // CheckFamilyRule takes a zero-based slot index: 0 is slot 1 (class S) and 1 is slot 2
            // (class B).
            EXPECT_EQ(rules->CheckFamilyRule(0), cases[slot].classS) << cases[slot].name << ", class S";
            EXPECT_EQ(rules->CheckFamilyRule(1), cases[slot].otherClass) << cases[slot].name << ", class B";
        }
    }
};

// Revision letter S passes only class S and letter A only the other class, while a revision
// without a letter passes both; the code-list, zero-revision and F cases show the verdict can also
// turn on the model and on the suffix after the dash.
TEST_F(DriveChecksTest, FamilyRuleByRevisionLettersAndCodeLists) {
    const std::string m1(lists::kFamilyModel);
    RunFamilyCases({
        {"letter S", Drive("ZR15", "DVD-RW ZR-2000", "ZR15S01"), true, false},
        {"letter A", Drive("ZR15", "DVD-RW ZR-2000", "ZR15A01"), false, true},
        {"plain", Drive("ZR15", "DVD-RW ZR-2000", "ZR15-01"), true, true},
        {"list A", Drive("SA12", "DVD-RW ZR-2000", "SA12-01"), false, true},
        {"list B", Drive("SB21", "DVD-RW ZR-2000", "SB21-01"), false, true},
        {"list C, -1", Drive("SC31", "DVD-RW ZR-2000", "SC31-1x"), false, true},
        {"list C, -2", Drive("SC31", "DVD-RW ZR-2000", "SC31-2x"), true, true},
        {"0 revision, other model", Drive("0.05", "DVD-RW ZR-2000", "0.05-01"), false, true},
        {"0 revision, family model", Drive("0.05", m1, "0.05-01"), true, false},
        {"list D", Drive("PD42", "DVD-RW ZR-2000", "PD42-01"), true, false},
        {"code E", Drive("PE50", "DVD-RW ZR-2000", "PE50-01"), true, false},
        {"F1, -1", Drive("PF71", "DVD-RW ZR-2000", "PF71-1x"), true, false},
        {"F1, -2", Drive("PF71", "DVD-RW ZR-2000", "PF71-2x"), true, true},
        {"F2, -2", Drive("PF72", "DVD-RW ZR-2000", "PF72-2x"), true, false},
        // The vendor revision unanswered: no letter is seen.
        {"letter S unanswered", Failing(Drive("ZR15", "DVD-RW ZR-2000", "ZR15S01"), {0xF3}, 1, 100), true, true},
    });
}

// 40 * 128 = 5120. A model placed at 5104 ends exactly at byte 5120 and is found; placed at 5105
// its last byte lies outside the scan and it is not found. Together with the 15-character case,
// this shows the whole model text must lie inside the first 5120 bytes.
TEST_F(DriveChecksTest, FamilyRuleScansFortyFlashBlocksForTheModel) {
    const std::string m1(lists::kFamilyModel);
    const sim::DriveConfig plain = Drive("ZR15", "DVD-RW ZR-2000", "ZR15-01");
    RunFamilyCases({
        {"model in the flash", WithFlash(plain, 0x1234, m1), true, false},
        {"model ends the scanned area", WithFlash(plain, 40 * 128 - 16, m1), true, false},
        {"model just beyond it", WithFlash(plain, 40 * 128 - 15, m1), true, true},
        {"model in block 5, which fails", Failing(WithFlash(plain, 5 * 128 + 8, m1), {0xDF, 0x83}, 6, 6), true, true},
        {"code Q ignores the scan", WithFlash(Drive("PQ60", "DVD-RW ZR-2000", "PQ60-01"), 0x200, m1), true, true},
        {"part of the model", WithFlash(plain, 0x200, m1.substr(0, 15)), true, true},
    });
}

// The drive's letter S does not fit slot class B, so with the family rule on, no slot takes it.
TEST_F(DriveChecksTest, FailingFamilyRuleBarsTheDriveUnlessSkipped) {
    AddDrive(Drive("ZR15", "DVD-RW ZR-2000", "ZR15S01"));
    SetRule(1, 0, {});
    SetSlot(1, 'B', 'B', "ZR16");
    Start();
    rules->MatchDrives();
    EXPECT_FALSE(Record(0).updatable);

    // With family rules skipped, the same matching pass makes the drive updatable.
    options.SkipFamilyRules = true;
    rules->MatchDrives();
    EXPECT_TRUE(Record(0).updatable);
    // 0xF3 is counted over both passes, so the skipping pass sent none.
    EXPECT_EQ(Received(0, 0xF3), 1u) << "only the pass with the family rule asked for the letters";
}

// `probed` says whether any 0xDF command reached the drive; the two verdicts follow the same
// pattern as FamilyCase, with class L in place of class S.
struct StrapCase {
    const char* name;
    sim::DriveConfig drive;
    bool lowClass;    // verdict for a slot of class "L"
    bool otherClass;  // verdict for a slot of any other class
    bool probed;
};

// Every drive gets kStrapChip unless a chip ID is passed, so only the cases that pass one are not
// probed on account of their chip.
sim::DriveConfig StrapDrive(std::string revision, std::string product, std::uint8_t strap,
                            std::array<std::uint8_t, 4> chip = kStrapChip) {
    sim::DriveConfig config = Drive(std::move(revision), std::move(product));
    config.strap = strap;
    config.flashId = chip;
    return config;
}

// A set strap passes only the other class and a clear strap only class L. Other chip IDs skip the
// probe and pass both classes. Zero revisions are decided by the model text alone, with no probe.
TEST_F(DriveChecksTest, StrapRuleProbesTheStrapRegisterOfItsChip) {
    const std::string m2(lists::kStrapModel);
    const StrapCase cases[] = {
        {"strap set", StrapDrive("ZR15", "DVD-RW ZR-2000", 1), false, true, true},
        {"strap clear", StrapDrive("ZR15", "DVD-RW ZR-2000", 0), true, false, true},
        {"other chip", StrapDrive("ZR15", "DVD-RW ZR-2000", 0, {0xC2, 0x20, 0x15, 0x00}), true, true, false},
        {"chip 00 17", StrapDrive("ZR15", "DVD-RW ZR-2000", 0, {0xEF, 0x40, 0x00, 0x17}), true, true, false},
        {"0 revision, strap model", StrapDrive("0.05", m2, 0), true, false, false},
        {"0 revision, other model", StrapDrive("0.05", "DVD-RW ZR-2000", 1), false, true, false},
    };
    for (const StrapCase& c : cases) AddDrive(c.drive);
    SetSlot(1, 'L', 'B', "ZR16");
    SetSlot(2, 'B', 'B', "ZR16");
    Start();

    for (int slot = 0; slot < static_cast<int>(std::size(cases)); ++slot) {
        const StrapCase& c = cases[slot];
        ASSERT_TRUE(device->SelectDrive(slot));
        // The sleep is measured around the class L check alone; the 500 to 520 ms window then
        // shows that both 250 ms waits happen during that one check.
        const std::uint64_t sleptBefore = machine.clock().SleptMilliseconds();
        EXPECT_EQ(rules->CheckStrapRule(0), c.lowClass) << c.name << ", class L";
        const std::uint64_t slept = machine.clock().SleptMilliseconds() - sleptBefore;
        EXPECT_EQ(rules->CheckStrapRule(1), c.otherClass) << c.name << ", class B";
        // Received counts the commands this drive got since Start; any 0xDF at all means the strap
        // was probed.
        EXPECT_EQ(Received(slot, 0xDF) != 0, c.probed) << c.name;
        if (c.probed) {
            EXPECT_GE(slept, 500u) << c.name << ": two waits of 250 ms";
            EXPECT_LT(slept, 520u) << c.name;
            // The latch is back as it was: the strap no longer shows.
            ASSERT_TRUE(device->Vendor().ReadRegisters(0x4810));
            // Reading one byte per register from 0x4810, byte 6 is 0x4816 and byte 4 is 0x4814;
            // the check expects 0x08 in the first and bit 0x02 clear in the second after the
            // probe.
            EXPECT_EQ(device->ReplyBuffer()[6], 0x08) << c.name;
            EXPECT_EQ(device->ReplyBuffer()[4] & 0x02, 0) << c.name;
        }
    }
}

// Drives in order: loader tag, board tag, loader tag enciphered, board tag with a different
// encryption value, a partial board tag, a loader tag with bufferF0 off, and a loader tag one byte
// early. Only the first four find a tag.
TEST_F(DriveChecksTest, TagsAreReadFromTheTagAreaAndDecipheredWhenProtected) {
    const sim::DriveConfig base = Drive("ZR15");
    AddDrive(WithFlash(base, kTagArea, kLoaderTag));
    AddDrive(WithFlash(base, kTagArea, kBoardTag));
    sim::DriveConfig protectedDrive = WithFlash(base, kTagArea, kLoaderTag);
    protectedDrive.encryption = 0x01;
    AddDrive(protectedDrive);
    sim::DriveConfig protectedHigh = WithFlash(base, kTagArea, kBoardTag);
    protectedHigh.encryption = 0x82;
    AddDrive(protectedHigh);
    // Without its trailing blank the text no longer matches the board tag, so neither tag is
    // found.
    AddDrive(WithFlash(base, kTagArea, "BW512E_"));  // the blank belongs to the board tag
    sim::DriveConfig noBuffer = WithFlash(base, kTagArea, kLoaderTag);
    noBuffer.bufferF0 = false;
    AddDrive(noBuffer);
    AddDrive(WithFlash(base, kTagArea - 1, kLoaderTag));
    // One row per drive, in the order the drives were added.
    const struct {
        bool loader, board;
    } present[] = {{true, false}, {false, true}, {true, false}, {false, true}, {false, false}, {false, false}, {false, false}};
    Start();

    for (int slot = 0; slot < static_cast<int>(std::size(present)); ++slot) {
        ASSERT_TRUE(device->SelectDrive(slot));
        // The boolean asks whether the tag must be present; false asks for its absence, so that
        // check always gives the opposite verdict.
        EXPECT_EQ(rules->CheckLoaderTag(0, true), present[slot].loader) << slot;
        EXPECT_EQ(rules->CheckLoaderTag(0, false), !present[slot].loader) << slot;
        EXPECT_EQ(rules->CheckBoardTag(0, true), present[slot].board) << slot;
        EXPECT_EQ(rules->CheckBoardTag(0, false), !present[slot].board) << slot;
    }
}

// Slot 1 is class P and takes the loader-tag drive. Slot 2 is class E with a B variant and takes
// the board-tag drive. Slot 3 is class E with a blank variant and takes only the drive that has no
// tag.
TEST_F(DriveChecksTest, BootVariantSlotsRequireTheirTagAndRefuseTheOther) {
    const sim::DriveConfig base = Drive("ZR15");
    AddDrive(WithFlash(base, kTagArea, kLoaderTag));
    AddDrive(WithFlash(base, kTagArea, kBoardTag));
    AddDrive(base);
    // Three slots are set up, so the image count must cover all three.
    options.ImageCount = 3;
    SetRule(1, 0, {});
    SetSlot(1, 'P', 'B', "ZR16");
    SetRule(2, 0, {});
    SetSlot(2, 'E', 'B', "ZR16");
    SetRule(3, 0, {});
    SetSlot(3, 'E', ' ', "ZR16");  // not the boot variant: no tag required, none allowed
    Start();

    rules->MatchDrives();
    for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(Record(slot).updatable) << slot;
    // slotIndex is zero-based, so slot 1 shows as 0.
    EXPECT_EQ(Record(0).slotIndex, 0);
    EXPECT_EQ(Record(1).slotIndex, 1);
    EXPECT_EQ(Record(2).slotIndex, 2);
}

}  // namespace
}  // namespace drives::testing
