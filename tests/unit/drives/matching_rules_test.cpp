// The matching rules against simulated drives: the placeholder group, the five stages (collating
// vendor and product, ordinal revision range, bus type), the OEM tag, the order of slots, and the
// classification with the version-scheme probe.
#include <gtest/gtest.h>

#include "tests/support/drives_fixture.h"

namespace drives::testing {
namespace {

constexpr RuleText kAnyDrive{};  // every field empty: a wildcard rule

using MatchingTest = DrivesTest;

// No rule is set on slot 1, so its first rule stays the placeholder, and a placeholder in first
// place passes each present drive without running any stage. The two drives differ in revision,
// vendor, product and bus, yet both land in slot index 0. The zero counts of 0xF3 and 0xDF
// commands show that no later check ran.
TEST_F(MatchingTest, PlaceholderFirstRuleLetsEveryPresentDrivePassWithoutAnyTest) {
    AddDrive(Drive("ZR15"));
    sim::DriveConfig other = Drive("0.05", "COMBO CX-8");
    other.vendor = "ACME";
    other.bus = sim::BusType::Usb;
    AddDrive(other);
    // The slot would require the loader tag, which neither drive carries: the placeholder skips it.
    SetSlot(1, 'P', 'B', "ZR16");
    Start();

    rules->MatchDrives();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_TRUE(Record(slot).updatable) << slot;
        EXPECT_EQ(Record(slot).slotIndex, 0) << slot;
        EXPECT_EQ(Received(slot, 0xF3), 0u) << "no family rule";
        EXPECT_EQ(Received(slot, 0xDF), 0u) << "no memory scan or strap probe";
    }
}

// SetRule's second argument is the rule's position in the slot. Position 0 gets a range that ZR15
// fails, and the placeholder left at position 1 does not let the drive through, so it is not
// updatable.
TEST_F(MatchingTest, PlaceholderAfterTheFirstRuleIsNoWildcard) {
    AddDrive(Drive("ZR15"));
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});  // rule 1 stays a placeholder
    Start();
    rules->MatchDrives();
    EXPECT_FALSE(Record(0).updatable);
}

// Both bounds are inclusive and compared byte by byte. XY01 and XY09 pass because they are the
// bounds themselves, and XY00 fails because its fourth byte '0' is below the low bound's '1'.
TEST_F(MatchingTest, RevisionRangeComparesBytes) {
    const struct {
        const char* revision;
        bool matches;
    } cases[] = {
        {"XY05", true}, {"XY01", true}, {"XY09", true}, {"XY0A", false},  // 'A' (0x41) is above '9' (0x39)
        {"XY00", false}, {"xy05", false},                                 // lower case is above every capital
    };
    for (const auto& c : cases) AddDrive(Drive(c.revision));
    SetRule(1, 0, {.low = "XY01", .high = "XY09"});
    // Updatable depends only on the range here, not on how each revision compares with the slot's
    // XY10.
    SetSlot(1, 'B', 'B', "XY10");
    Start();

    rules->MatchDrives();
    for (int slot = 0; slot < static_cast<int>(std::size(cases)); ++slot)
        EXPECT_EQ(Record(slot).updatable, cases[slot].matches) << cases[slot].revision;
}

// Drive 1 differs from drive 0 only in the case of its vendor, and drive 2 only in its product.
// Rule position 0 holds drive 0's padded fields and matches that drive alone. Position 1 holds
// unpadded text, which equals no padded identity, so drive 2 gets no slot.
TEST_F(MatchingTest, VendorAndProductCollateTheirWholeFields) {
    AddDrive(Drive("ZR15"));                          // ZERFIN / DVD-RW ZR-2000
    sim::DriveConfig lower = Drive("ZR15");
    lower.vendor = "zerfin";
    AddDrive(lower);
    AddDrive(Drive("ZR15", "DVD-RW ZR-2001"));
    // The fields are read untrimmed: the identity's padding belongs to the rule's text.
    SetRule(1, 0, {.vendor = "ZERFIN  ", .product = "DVD-RW ZR-2000  "});
    SetRule(1, 1, {.vendor = "ZERFIN", .product = "DVD-RW ZR-2001"});
    Start();

    rules->MatchDrives();
    EXPECT_TRUE(Record(0).updatable);
    EXPECT_FALSE(Record(1).updatable) << "collation is case-sensitive";
    EXPECT_FALSE(Record(2).updatable) << "an unpadded rule text does not equal the padded identity";
}

// Rule text EXT takes the USB drive and INT takes the ATAPI and SATA drives. So drive 0 lands in
// slot index 0, and drives 1 and 2 land in slot index 1. ImageCount 2 is what puts slot 2 in use.
TEST_F(MatchingTest, BusTypeComesFromTheStorageProperty) {
    sim::DriveConfig usb = Drive("ZR15");
    usb.bus = sim::BusType::Usb;
    AddDrive(usb);
    AddDrive(Drive("ZR15"));  // ATAPI
    sim::DriveConfig sata = Drive("ZR15");
    sata.bus = sim::BusType::Sata;
    AddDrive(sata);
    options.ImageCount = 2;
    SetRule(1, 0, {.extra = "EXT"});
    SetRule(2, 0, {.extra = "INT"});
    Start();

    rules->MatchDrives();
    for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(Record(slot).updatable) << slot;
    EXPECT_EQ(Record(0).slotIndex, 0);
    EXPECT_EQ(Record(1).slotIndex, 1);
    EXPECT_EQ(Record(2).slotIndex, 1);
}

// Slot 1 has kind '5' and slot 2 has kind '4'. With CheckOemTag set, the KIRO drive is kept out of
// slot 1 and falls to slot 2, while the untagged and KIRA drives take slot 1. The second
// MatchDrives runs without Start, so the option is read again at each match.
TEST_F(MatchingTest, OemTagChoosesBetweenSlotsOfKindFourAndFive) {
    sim::DriveConfig tagged = Drive("ZR15");
    tagged.oemTag = "KIRO";
    AddDrive(tagged);
    AddDrive(Drive("ZR15"));
    sim::DriveConfig otherTag = Drive("ZR15");
    otherTag.oemTag = "KIRA";
    AddDrive(otherTag);
    options.ImageCount = 2;
    SetRule(1, 0, kAnyDrive);
    SetSlot(1, 'B', '5', "ZR16");
    SetRule(2, 0, kAnyDrive);
    SetSlot(2, 'B', '4', "ZR16");

    options.CheckOemTag = true;
    Start();
    rules->MatchDrives();
    EXPECT_EQ(Record(0).slotIndex, 1) << "a KIRO drive never matches the kind-5 slot";
    EXPECT_EQ(Record(1).slotIndex, 0);
    EXPECT_EQ(Record(2).slotIndex, 0);
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(Record(slot).updatable) << slot;

    options.CheckOemTag = false;
    rules->MatchDrives();
    EXPECT_EQ(Record(0).slotIndex, 0) << "without the option the kinds do not matter";
}

// With the default single image, only slot 1 is consulted. Raising ImageCount and matching again,
// without a new Start, lets slot 2's wildcard take the drive.
TEST_F(MatchingTest, OnlyTheSlotsInUseAreConsulted) {
    AddDrive(Drive("ZR15"));
    SetRule(1, 0, {.low = "AA00", .high = "AA99"});
    SetRule(2, 0, kAnyDrive);
    Start();
    rules->MatchDrives();
    EXPECT_FALSE(Record(0).updatable) << "slot 2 is not in use with one image";

    options.ImageCount = 2;
    rules->MatchDrives();
    EXPECT_TRUE(Record(0).updatable);
    EXPECT_EQ(Record(0).slotIndex, 1);
}

// Against the slot revision ZR15: ZR15 is the same; ZR17 is newer and, with WarnIfNewer, gets
// warning 1; the probed ZRT9 and AB01 get neither flag; the plain ZRT9 is newer as a whole text.
// All five stay updatable, so classification never decides the match.
TEST_F(MatchingTest, ClassificationUsesTheProbeOrTheWholeText) {
    AddDrive(Drive("ZR15"));  // same
    AddDrive(Drive("ZR17"));  // newer
    AddDrive(Drive("ZRT9"));  // test variant: never compared
    sim::DriveConfig plain = Drive("ZRT9");
    plain.revisionScheme = sim::RevisionScheme::Plain;
    AddDrive(plain);  // no probe answer: "ZRT9" is above "ZR15" as a whole text
    AddDrive(Drive("AB01"));  // another line
    SetRule(1, 0, kAnyDrive);
    SetSlot(1, 'B', 'B', "ZR15");
    options.WarnIfNewer = true;
    Start();

    rules->MatchDrives();
    const struct {
        bool newer, same;
        int warning;
    } expected[] = {{false, true, 0}, {true, false, 1}, {false, false, 0}, {true, false, 1}, {false, false, 0}};
    for (int slot = 0; slot < 5; ++slot) {
        const atapi::DriveInfo& drive = Record(slot);
        EXPECT_TRUE(drive.updatable) << slot;
        EXPECT_EQ(drive.driveNewer, expected[slot].newer) << drive.revision;
        EXPECT_EQ(drive.sameRevision, expected[slot].same) << drive.revision;
        EXPECT_EQ(drive.downgradeWarning, expected[slot].warning) << drive.revision;
        EXPECT_EQ(Received(slot, 0x3C), 3u) << "the loader and board tag areas, and one version-scheme probe";
    }

    options.WarnIfNewer = false;
    rules->MatchDrives();
    EXPECT_TRUE(Record(1).driveNewer);
    EXPECT_EQ(Record(1).downgradeWarning, 0);
}

// Drive's third argument is the seven-character revision. With ExtendedRevisions, both the range
// and the comparison with the slot's ZR15-B7 use these forms. So ZR15-C1, whose sixth character
// 'C' is above 'B', counts as newer.
TEST_F(MatchingTest, ExtendedRevisionsCompareTheSevenCharacterForms) {
    AddDrive(Drive("ZR15", "DVD-RW ZR-2000", "ZR15-B3"));
    AddDrive(Drive("ZR15", "DVD-RW ZR-2000", "ZR15-C1"));
    AddDrive(Drive("ZR15", "DVD-RW ZR-2000", "ZR15-D1"));
    SetRule(1, 0, {.low = "ZR15-A0", .high = "ZR15-C9"});
    SetSlot(1, 'B', 'B', "ZR15-B7 ");
    options.ExtendedRevisions = true;
    Start();

    rules->MatchDrives();
    EXPECT_TRUE(Record(0).updatable);
    EXPECT_TRUE(Record(0).sameRevision) << "the sixth characters are equal";
    EXPECT_TRUE(Record(1).updatable);
    EXPECT_TRUE(Record(1).driveNewer);
    EXPECT_FALSE(Record(2).updatable) << "ZR15-D1 is above ZR15-C9";
}

// The product's first 16 characters must equal a listed product, case included. The boot code is
// trimmed and must begin with the listed code. So ' ZB07-12 ' passes as ZB07-12, while ZB0 is too
// short and ZB08 differs.
TEST(NeedsPowerCycleTest, ListedProductWithTheListedBootCode) {
    const struct {
        const char* product;
        const char* boot;
        bool expected;
    } cases[] = {
        {"DVD-RW ZR-3010  ", "ZB07", true},
        {"SLIM ZS-308     ", "  ZB07-12 ", true},  // trimmed, then its beginning
        {"DVD-RW ZR-3010  trailing", "ZB07", true},  // the first 16 characters count
        {"DVD-RW ZR-3010  ", "ZB08", false},
        {"DVD-RW ZR-3010  ", "ZB0", false},
        {"DVD-RW ZR-3010", "ZB07", false},  // not 16 characters
        {"DVD-RW ZR-2000  ", "ZB07", false},
        {"dvd-rw zr-3010  ", "ZB07", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchingRules::NeedsPowerCycle(c.product, c.boot), c.expected) << c.product << " / " << c.boot;
}

}  // namespace
}  // namespace drives::testing
