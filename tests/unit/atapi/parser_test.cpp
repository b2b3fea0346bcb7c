// The flash worker's body against the simulated drive: a whole update with every post-flash
// step, the choice of protocol and its step codes, the unscrambling, the memory marker by kind
// of drive, and every fault ending with the outcome it must have.
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/atapi/parser_fixture.h"

namespace transfer_test {
namespace {

using Codes = std::vector<std::string>;

constexpr std::size_t kMiB = 1024 * 1024;

// Every optional step is turned on at once, so the step log, the flash contents and the drive's
// own record together cover the whole path: unscrambling with the slot table and revision sum, the
// transfer, the handshake, the revision check, the post-write check, the memory marker, the
// closing command and the tray cycles.
TEST_F(ParserTest, FullUpdateWithEveryPostFlashStep) {
    sim::DriveConfig config = TransferDrive();
    // Sets the drive's encryption byte to 0x01. The flash is still expected to equal the plain
    // image, so the drive ends up holding the unscrambled bytes whatever the transfer sends on the
    // wire.
    config.encryption = 0x01;
    atapi::AtapiDevice& device = Open(config);
    const SlotData slot;
    const Image plain = Firmware(kMiB, "ZR16");
    Image image = slot.Scrambled(plain);
    // This assertion guards the test itself. If scrambling left the image unchanged, the later
    // flash check could not tell an unscrambled image from a scrambled one.
    ASSERT_NE(image, plain);

    auto record = Record(device, image);
    record.slotBlock = slot.block.data();
    // The worker needs both the slot table and the sum of the new revision's four signed
    // characters to undo the scrambling. For "ZR16" the sum is 90 + 82 + 49 + 54 = 275.
    record.revisionSum = slot.RevisionSum();
    record.updateBootCode = true;
    record.postFlashHandshake = true;
    record.verifyRevision = true;
    record.newRevision = " zr16";  // trimmed and upper-cased before the comparison
    record.postWriteCheck = true;
    record.markDriveMemory = true;
    record.finalVendorCommand = true;
    // Two cycles show up below as four START STOP UNIT (0x1B) commands, two per cycle.
    record.trayCycles = 2;
    // Seeds the outcome with 0x55. Expecting kUpdateSuccess afterwards proves the worker wrote its
    // own outcome instead of leaving the seed in place.
    device.SetUpdateResult(0x55);

    EXPECT_EQ(Execute(record), atapi::kUpdateSuccess);
    EXPECT_EQ(image, slot.Scrambled(plain)) << "the worker unscrambles its own copy: the caller's image stays as given";
    EXPECT_EQ(Flash(0, kMiB), plain);
    // The whole sequence is matched in logged order. Steps keeps only lines that start with R or W
    // and end in a space, which is how the transfer's own trace lines stay out of it.
    EXPECT_EQ(Steps(), (Codes{"R3", "W1", "W1:W1", "W1:W1:W=1"}));
    EXPECT_NE(log_.text().find("AW1>WB2=1>ERR=-1"), std::string::npos) << "the transfer traces into the same log";

    const sim::DriveRecord drive = Drive().Record();
    EXPECT_EQ(drive.handshake, 1);
    EXPECT_TRUE(drive.closingCommand);
    EXPECT_TRUE(drive.markerSaved);
    EXPECT_EQ(Drive().Memory(0x3D0, 4), Image({'M', 'T', 'B', 'F'})) << "a drive of all four DVD recordable formats";
    EXPECT_EQ(drive.commandsByOpcode.at(0x1B), 4u) << "two tray cycles";
}

// With stayClosedHit set, the worker only waits. The simulated clock moves by exactly 2000 ms, no
// command reaches the drive, nothing is logged, and the seeded 0x55 is returned unchanged.
TEST_F(ParserTest, StayClosedHitEndsAfterTheStartWaitWithTheOutcomeUntouched) {
    atapi::AtapiDevice& device = Open();
    Image image = Firmware(kMiB, "ZR16");
    auto record = Record(device, image);
    record.stayClosedHit = true;
    device.SetUpdateResult(0x55);
    // The clock is read just before the run, so the wait is measured as a difference and time
    // spent opening the drive does not count.
    const auto slept = machine_.clock().SleptMilliseconds();

    EXPECT_EQ(Execute(record), 0x55);
    EXPECT_EQ(machine_.clock().SleptMilliseconds() - slept, 2000u);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Steps().empty());
}

// These three kinds of image must pass through untouched even though a slot table and revision sum
// are supplied, and each must be classed Other.
TEST_F(ParserTest, ImagesThatAreNeverUnscrambled) {
    struct Case {
        const char* name;
        std::size_t size;
        std::function<void(atapi::_STRUCT_THREAD_PARAMETER&)> set;
    };
    // The contents are noise in every case. The fixed-tag image therefore differs from the others
    // only by its size kFixedTagFullSize, and the other two only by a record flag.
    const Case cases[] = {
        {"the fixed-tag image with its boot block", kFixedTagFullSize, [](auto&) {}},
        {"an external image", 64 * 1024, [](auto& r) { r.externalImage = true; }},
        {"the boot-time fallback", 64 * 1024, [](auto& r) { r.bootTimeFallback = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the image matters: the transfer may fail on this drive, the unscrambling comes first.
        testing_support::SimulatedDriveRig rig;
        // Each case gets a fresh rig whose drive offers only the write-buffer family, so no case
        // inherits drive state or log text from the one before.
        sim::DriveConfig config = TransferDrive();
        config.families = sim::kFamilyWriteBuffer;
        ASSERT_TRUE(rig.machine.AddDrive('E', config));
        atapi::AtapiDevice device(rig.Environment());
        ASSERT_TRUE(device.SelectDrive(0));
        const SlotData slot;
        Image image = sim_test::Noise(c.size, 3);
        const Image original = image;
        atapi::_STRUCT_THREAD_PARAMETER record;
        record.device = &device;
        record.image = image;
        record.imageLength = static_cast<std::int32_t>(image.size());
        record.slotBlock = slot.block.data();
        record.revisionSum = slot.RevisionSum();
        c.set(record);
        atapi::Parser parser(record, {.clock = rig.machine.clock()});
        parser.Execute();
        // Classification is read from the parser after Execute, so it reports the decision taken
        // during that run.
        EXPECT_EQ(parser.Classification(), atapi::ImageClass::Other);
        EXPECT_EQ(image, original);
    }
}

TEST_F(ParserTest, TaggedDownloadWaitsNineSecondsAfterwards) {
    atapi::AtapiDevice& device = Open();
    Image image = TaggedImage(4);
    auto record = Record(device, image);
    record.useTaggedDownload = true;
    const SlotData slot;
    record.slotBlock = slot.block.data();  // tagged images are carried plain
    const double before = machine_.clock().Seconds();

    EXPECT_EQ(Execute(record), atapi::kUpdateSuccess);
    // The lower bound adds up the waits on this path: 2 s, the 9 s after the tagged download, and
    // 1 s more. Using GE leaves room for any other waits.
    EXPECT_GE(machine_.clock().Seconds() - before, 2.0 + 9.0 + 1.0);
    EXPECT_EQ(Steps(), (Codes{"R3", "W1", "W1:W1:W=1"}));
    // The flash must hold four 16384-byte blocks taken from offset 36 of the tagged image. The
    // image's first 36 bytes are therefore never written to flash.
    EXPECT_EQ(Flash(0, 4 * 16384), Image(image.begin() + 36, image.begin() + 36 + 4 * 16384));
}

// A main part on its own is classed R1, and a boot part followed by the main part is classed R2.
// In both layouts, exactly the main part lands at kMainAddress.
TEST_F(ParserTest, ImageTagImagesAreClassedByTheirFamilyCode) {
    for (const bool combined : {false, true}) {
        SCOPED_TRACE(combined ? "combined" : "main part");
        testing_support::SimulatedDriveRig rig;
        ASSERT_TRUE(rig.machine.AddDrive('E', TransferDrive()));
        atapi::AtapiDevice device(rig.Environment());
        ASSERT_TRUE(device.SelectDrive(0));
        // An empty start in the main-part case lets the same insert below build both layouts.
        Image image = combined ? ImageTagBootPart() : Image{};
        const Image main = ImageTagMainPart("15", "ZRIB");
        image.insert(image.end(), main.begin(), main.end());
        atapi::testing::RecordingSink log;
        atapi::_STRUCT_THREAD_PARAMETER record;
        record.device = &device;
        record.image = image;
        record.imageLength = static_cast<std::int32_t>(image.size());
        record.updateBootCode = true;
        record.logCommands = true;
        record.logFile = &log;

        atapi::Parser parser(record, {.clock = rig.machine.clock()});
        parser.Execute();
        EXPECT_EQ(device.UpdateResult(), atapi::kUpdateSuccess);
        // The exact text, including the space after each code, is compared. That trailing space is
        // what Steps relies on to pick out step lines.
        EXPECT_EQ(log.text(), std::string(combined ? "R2" : "R1") + " \nW1 \nW1:W1:W=1 \n");
        const Image flash = rig.machine.Drive('E')->Flash();
        EXPECT_TRUE(std::equal(flash.begin() + kMainAddress, flash.begin() + kMainAddress + kMainLength, main.begin()));
    }
}

// The drive lacks the fixed-tag family. The log therefore shows a W1:O1 stage ending O=0 before
// the W1:W1 stage succeeds, and the flash at kMainAddress holds the image's first kMainLength
// bytes.
TEST_F(ParserTest, FixedTagFailureFallsBackToTheImageTagDownload) {
    sim::DriveConfig config = TransferDrive();
    config.families = sim::kAllFamilies & ~sim::kFamilyFixedTag;
    atapi::AtapiDevice& device = Open(config);
    Image image = ImageTagMainPart("15", "ZQQQ");  // no family code: classed R3, sent by its size
    EXPECT_EQ(Execute(Record(device, image)), atapi::kUpdateSuccess);
    EXPECT_EQ(Steps(), (Codes{"R3", "W1", "W1:O1:O=0", "W1:W1:W=1"}));
    EXPECT_EQ(Flash(kMainAddress, kMainLength), Image(image.begin(), image.begin() + kMainLength));
}

// A 128 KiB image goes by write buffer with two commits when the drive's flash id can be read.
// Otherwise it goes through one checked download with no commits.
TEST_F(ParserTest, SmallImageGoesByWriteBufferOrByTheCheckedDownload) {
    for (const bool flashIdKnown : {true, false}) {
        SCOPED_TRACE(flashIdKnown ? "flash id readable" : "no flash id");
        testing_support::SimulatedDriveRig rig;
        sim::DriveConfig config = TransferDrive();
        if (!flashIdKnown) {
            config.extendedInquiry = false;
            config.faults.reportedFlashId = std::array<std::uint8_t, 4>{};
        }
        ASSERT_TRUE(rig.machine.AddDrive('E', config));
        atapi::AtapiDevice device(rig.Environment());
        ASSERT_TRUE(device.SelectDrive(0));
        Image image = Firmware(128 * 1024, "ZR16");
        atapi::_STRUCT_THREAD_PARAMETER record;
        record.device = &device;
        record.image = image;
        record.imageLength = 128 * 1024;
        record.updateBootCode = true;
        atapi::Parser parser(record, {.clock = rig.machine.clock()});
        parser.Execute();

        EXPECT_EQ(device.UpdateResult(), atapi::kUpdateSuccess);
        const sim::DriveRecord drive = rig.machine.Drive('E')->Record();
        // Both counters are checked in each case, so a run that used both methods fails as surely
        // as one that used the wrong method.
        EXPECT_EQ(drive.commits, flashIdKnown ? 2u : 0u);
        EXPECT_EQ(drive.downloads, flashIdKnown ? 0u : 1u);
        const Image flash = rig.machine.Drive('E')->Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

// The product string alone selects the model-tag download. The image is carried plain even though
// a slot table is supplied, and only R3 is logged because the W stages are skipped.
TEST_F(ParserTest, SpecialModelGetsTheModelTagDownloadWithItsTrayOpen) {
    sim::DriveConfig config = TransferDrive();
    config.product = "CDM-115";
    atapi::AtapiDevice& device = Open(config);
    Image image = ModelTagImage(100000);
    const Image original = image;
    auto record = Record(device, image);
    const SlotData slot;
    record.slotBlock = slot.block.data();

    EXPECT_EQ(Execute(record), atapi::kUpdateSuccess);
    EXPECT_EQ(image, original) << "the special model's image is carried plain";
    EXPECT_EQ(Flash(0, image.size()), image);
    const auto trayCommands = SentWith(0x1B);
    ASSERT_EQ(trayCommands.size(), 2u);
    EXPECT_EQ(trayCommands[0].cdb[4], 0x02) << "opened before the download";
    EXPECT_EQ(trayCommands[1].cdb[4], 0x03) << "loaded after it";
    EXPECT_EQ(Steps(), (Codes{"R3"}));
}

// Describes one kind of drive: its read and write capability bytes and feature profiles, the
// address where the four marker bytes must land, and whether byte 0x35 must read 0x99.
struct MarkerCase {
    const char* name;
    std::uint8_t readCapabilities;
    std::uint8_t writeCapabilities;
    std::vector<std::uint16_t> profiles;
    std::uint16_t base;
    bool dvdRomExtras;
};

// Printing just the name makes gtest failure output name the case instead of dumping the struct's
// bytes.
std::ostream& operator<<(std::ostream& out, const MarkerCase& c) { return out << c.name; }

class MemoryMarker : public ParserTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MemoryMarker, GoesWhereTheKindOfDriveSays) {
    const MarkerCase& c = GetParam();
    sim::DriveConfig config = TransferDrive();
    config.readCapabilities = c.readCapabilities;
    config.writeCapabilities = c.writeCapabilities;
    config.profiles = c.profiles;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(64 * 1024, "ZR16");
    auto record = Record(device, image);
    record.markDriveMemory = true;

    EXPECT_EQ(Execute(record), atapi::kUpdateSuccess);
    EXPECT_EQ(Drive().Memory(c.base, 4), Image({'M', 'T', 'B', 'F'}));
    // Byte 0x35 must stay zero on every kind of drive except the one whose case expects the 0x99
    // extra.
    EXPECT_EQ(Drive().Memory(0x35, 1)[0], c.dvdRomExtras ? 0x99 : 0x00);
    EXPECT_TRUE(Drive().Record().markerSaved);
}

// Across these cases the bases are 0x000, 0x1D0 and 0x3D0, and only the DvdRom case gets the 0x99
// extra. The combination drive reaches the same base as DvdRom despite its write capabilities, and
// the naming lambda turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Parser, MemoryMarker,
    ::testing::Values(MarkerCase{"CdRom", 0x00, 0x00, {0x08}, 0x000, false},
                      MarkerCase{"DvdRom", 0x08, 0x00, {0x08, 0x10}, 0x1D0, true},
                      MarkerCase{"CombinationWithoutDvdRecording", 0x08, 0x03, {0x08, 0x09, 0x0A, 0x10}, 0x1D0, false},
                      MarkerCase{"CdWriter", 0x00, 0x03, {0x08, 0x09, 0x0A}, 0x3D0, false},
                      MarkerCase{"DvdPlusRAndRw", 0x08, 0x03, {0x08, 0x10, 0x1A, 0x1B}, 0x3D0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes one fault: a change to the drive, a change to the record, the outcome the worker must
// return and the last step code it must log.
struct OutcomeCase {
    const char* name;
    std::function<void(sim::DriveConfig&)> drive;
    std::function<void(atapi::_STRUCT_THREAD_PARAMETER&)> record;
    std::uint8_t outcome;
    const char* lastStep;
};

std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) { return out << c.name; }

class Outcome : public ParserTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, IsTheOneTheFaultCalls) {
    const OutcomeCase& c = GetParam();
    sim::DriveConfig config = TransferDrive();
    c.drive(config);
    atapi::AtapiDevice& device = Open(config);
    // The special-model case is picked out by its name. Renaming that case would hand it an
    // ordinary firmware image instead of a model-tag one.
    Image image = c.name == std::string("SpecialModelTrayNeverOpens") ? ModelTagImage(100000) : Firmware(256 * 1024, "ZR16");
    auto record = Record(device, image);
    // This matches the image's revision, so a revision check passes unless a case overrides it.
    record.newRevision = "ZR16";
    c.record(record);

    EXPECT_EQ(Execute(record), c.outcome);
    const Codes steps = Steps();
    // Stops the test before steps.back() is called, since calling it on an empty vector is
    // undefined.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), c.lastStep);
}

// A generic lambda, so the same no-op serves as both the drive change and the record change.
auto NoChange = [](auto&) {};

// The two drive-gone cases show that losing the drive after a successful commit turns into failure
// only when verifyRevision is set. PostWriteMismatch is the one case with its own outcome,
// kUpdateVerifyMismatch. Every fault after the transfer still logs W1:W1:W=1 as its last step.
INSTANTIATE_TEST_SUITE_P(
    Parser, Outcome,
    ::testing::Values(
        OutcomeCase{"ChunkAlwaysDiffers", [](auto& d) { d.faults.corruptReadbacksAlways = true; }, NoChange,
                    atapi::kUpdateFailure, "W1:W1:W=0"},
        OutcomeCase{"CommitRefused", [](auto& d) { d.faults.refuseCommit = true; }, NoChange, atapi::kUpdateFailure,
                    "W1:W1:W=0"},
        OutcomeCase{"DriveGoneAfterCommitWithRevisionCheck", [](auto& d) { d.faults.dropAfterCommit = true; },
                    [](auto& r) { r.verifyRevision = true; }, atapi::kUpdateFailure, "W1:W1:W=1"},
        OutcomeCase{"DriveGoneAfterCommitWithoutChecks", [](auto& d) { d.faults.dropAfterCommit = true; }, NoChange,
                    atapi::kUpdateSuccess, "W1:W1:W=1"},
        OutcomeCase{"OtherRevisionAfterTheUpdate", NoChange, [](auto& r) {
                        r.verifyRevision = true;
                        r.newRevision = "ZR99";
                    },
                    atapi::kUpdateFailure, "W1:W1:W=1"},
        OutcomeCase{"PostWriteMismatch", [](auto& d) { d.faults.corruptFlashReadsAlways = true; },
                    [](auto& r) { r.postWriteCheck = true; }, atapi::kUpdateVerifyMismatch, "W1:W1:W=1"},
        OutcomeCase{"ClosingCommandRefused", [](auto& d) { d.closingGuard = {0x00, 0x00}; },
                    [](auto& r) { r.finalVendorCommand = true; }, atapi::kUpdateFailure, "W1:W1:W=1"},
        OutcomeCase{"SpecialModelTrayNeverOpens",
                    [](auto& d) {
                        d.product = "CDM-115";
                        d.discPresent = true;
                        d.faults.discLocked = true;
                    },
                    NoChange, atapi::kUpdateFailure, "R3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device reports extended revisions, so the revision read back is "ZR16-S1". That string
// matches, and the four-character "ZR16" no longer does.
TEST_F(ParserTest, ExtendedRevisionIsComparedWhenAsked) {
    ASSERT_TRUE(AddDrive('E', TransferDrive()));
    atapi::AtapiDevice device(Environment(), {.extendedRevisions = true});
    ASSERT_TRUE(device.SelectDrive(0));
    Image image = Firmware(256 * 1024, "ZR16");
    auto record = Record(device, image);
    record.verifyRevision = true;
    record.extendedRevisions = true;

    record.newRevision = "ZR16-S1";
    EXPECT_EQ(Execute(record), atapi::kUpdateSuccess);
    // The second run reuses the same record on the same drive, so newRevision is the only thing
    // that differs between the two outcomes.
    record.newRevision = "ZR16";
    EXPECT_EQ(Execute(record), atapi::kUpdateFailure) << "the 4-character revision is not the extended one";
}

}  // namespace
}  // namespace transfer_test
