// The helpers over the simulated drive: the drive class table, the extended inquiry's
// acceptance, the flash identification, tray and medium answers, and the readiness waits on
// virtual time.
#include <gtest/gtest.h>

#include <limits>

#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

// Used as the last attempt of a fault window, so the failure covers every attempt from the first
// one on and leaves none outside it.
constexpr std::uint32_t kAlways = std::numeric_limits<std::uint32_t>::max();

// Builds one machine with several simulated drives, so a table of cases can be checked slot by
// slot against a single device object.
class ReadinessTest : public DeviceTest {
protected:
    // One drive per configuration, in slot order.
    std::unique_ptr<AtapiDevice> DevicesFor(const std::vector<sim::DriveConfig>& configs) {
        // Slot i gets drive letter 'D' + i and target id i on port 0. The thirteen drive class
        // cases therefore run from letter D to letter P.
        for (std::size_t i = 0; i < configs.size(); ++i) {
            AddDrive(static_cast<char>('D' + i), configs[i], sim::AddressQuery::Answers,
                     {.portNumber = 0, .pathId = 0, .targetId = static_cast<std::uint8_t>(i), .lun = 0});
        }
        auto device = MakeDevice();
        // A drive that is not found would shift the pairing of slots to cases in the table tests,
        // so the count is checked here.
        EXPECT_EQ(device->DriveCount(), configs.size());
        return device;
    }

    // The single-drive form selects slot 0 and then drains the sent log, so the commands a test
    // counts start after selection.
    std::unique_ptr<AtapiDevice> DeviceFor(const sim::DriveConfig& config) {
        auto device = DevicesFor({config});
        EXPECT_TRUE(device->SelectDrive(0));
        TakeSent();
        return device;
    }

    // Matches on the first CDB byte only. The bool comparison adds 0 or 1 for each command.
    static int Count(const std::vector<SentCommand>& sent, std::uint8_t opcode) {
        int count = 0;
        for (const auto& command : sent) count += command.cdb[0] == opcode;
        return count;
    }
};

// Each row becomes its own drive. Among rows with the same capability bytes 0x3B/0x37, the profile
// list alone picks the class. A profile listed twice counts twice and so changes the class, and a
// set that no row names falls back to the combination class.
TEST_F(ReadinessTest, DriveClassFollowsCapabilitiesAndCountsEveryListedProfile) {
    const struct {
        const char* name;
        std::uint8_t read;
        std::uint8_t write;
        std::vector<std::uint16_t> profiles;
        std::uint8_t expected;
    } cases[] = {
        {"CD-ROM", 0x00, 0x00, {0x08}, kClassCdRom},
        {"DVD-ROM", 0x08, 0x00, {0x08, 0x10}, kClassDvdRom},
        {"DVD-ROM with CD-R writing", 0x08, 0x01, {0x08, 0x10}, kClassDvdRom},
        {"CD writer", 0x00, 0x03, {0x08, 0x09, 0x0A}, kClassCdWriter},
        {"combination drive", 0x08, 0x03, {0x08, 0x09, 0x0A, 0x10}, kClassCombo},
        {"DVD-R", 0x3B, 0x37, {0x10, 0x11}, kClassDvdMinusR},
        {"DVD+R", 0x3B, 0x37, {0x10, 0x1B}, kClassDvdPlusR},
        {"DVD-RW only", 0x3B, 0x37, {0x10, 0x13}, kClassDvdMinusRwOnly},
        {"DVD-R listed twice", 0x3B, 0x37, {0x10, 0x11, 0x11}, kClassDvdMinusRwOnly},
        {"DVD+R and DVD+RW", 0x3B, 0x37, {0x1A, 0x1B}, kClassDvdPlusRAndRw},
        {"DVD-R and DVD-RW", 0x3B, 0x37, {0x11, 0x13, 0x14}, kClassDvdMinusRAndRw},
        {"all four", 0x3B, 0x37, {0x11, 0x13, 0x1A, 0x1B}, kClassAllDvdRecordable},
        {"unlisted set", 0x3B, 0x37, {0x11, 0x1B}, kClassCombo},
    };
    // Configurations are pushed in case order, so slot index and case index stay equal.
    std::vector<sim::DriveConfig> configs;
    for (const auto& c : cases) {
        sim::DriveConfig config;
        config.readCapabilities = c.read;
        config.writeCapabilities = c.write;
        config.profiles = c.profiles;
        configs.push_back(config);
    }
    const auto device = DevicesFor(configs);
    for (std::size_t slot = 0; slot < std::size(cases); ++slot) {
        ASSERT_TRUE(device->SelectDrive(static_cast<int>(slot)));
        EXPECT_EQ(device->Readiness().DriveClass(), cases[slot].expected) << cases[slot].name;
    }
}

// Failing every command that starts with 0x5A leaves the class unknown. Failing every 0x46 still
// yields the combination class. A unit attention pending at start does not stop the default drive
// from reaching the all-recordable class.
TEST_F(ReadinessTest, DriveClassWhenThePagesCannotBeRead) {
    sim::DriveConfig noPage;
    noPage.faults.failCommands = {{.prefix = {0x5A}, .first = 1, .last = kAlways}};
    sim::DriveConfig noConfiguration;
    noConfiguration.faults.failCommands = {{.prefix = {0x46}, .first = 1, .last = kAlways}};
    sim::DriveConfig attention;  // a unit attention pending is cleared first
    attention.unitAttentionAtStart = true;
    const auto device = DevicesFor({noPage, noConfiguration, attention});
    ASSERT_TRUE(device->SelectDrive(0));
    EXPECT_EQ(device->Readiness().DriveClass(), kClassUnknown);
    ASSERT_TRUE(device->SelectDrive(1));
    EXPECT_EQ(device->Readiness().DriveClass(), kClassCombo);
    ASSERT_TRUE(device->SelectDrive(2));
    EXPECT_EQ(device->Readiness().DriveClass(), kClassAllDvdRecordable);
}

// Acceptance needs extended inquiry support, one of the two tags, and either no length field or a
// length of exactly ten. A one-letter change in the tag is refused, length 9 is refused and length
// 10 is accepted.
TEST_F(ReadinessTest, ExtendedInquiryNeedsItsTagAndALengthOfTen) {
    const struct {
        const char* name;
        bool extended;
        const char* tag;
        std::optional<std::uint16_t> length;
        bool accepted;
    } cases[] = {
        {"first tag", true, "KALDORIT", std::nullopt, true},
        {"second tag", true, "RUZARIDA", std::nullopt, true},
        {"other tag", true, "KALDORIX", std::nullopt, false},
        {"length 9", true, "KALDORIT", 9, false},
        {"length 10", true, "KALDORIT", 10, true},
        {"no extended inquiry", false, "KALDORIT", std::nullopt, false},
    };
    std::vector<sim::DriveConfig> configs;
    for (const auto& c : cases) {
        sim::DriveConfig config;
        config.extendedInquiry = c.extended;
        config.formatTag = c.tag;
        config.extendedLength = c.length;
        configs.push_back(config);
    }
    const auto device = DevicesFor(configs);
    for (std::size_t slot = 0; slot < std::size(cases); ++slot) {
        ASSERT_TRUE(device->SelectDrive(static_cast<int>(slot)));
        // Draining here leaves only what ExtendedInquiry sends. Whether the answer is accepted or
        // not, that is exactly one command carrying 240 in CDB byte 4 and 0x40 in byte 5.
        TakeSent();
        EXPECT_EQ(device->ExtendedInquiry(), cases[slot].accepted) << cases[slot].name;
        const auto sent = TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].cdb[4], 240);
        EXPECT_EQ(sent[0].cdb[5], 0x40);
    }
}

// When the extended inquiry carries the id, no 0xDF command is sent. Without extended inquiry, or
// when the inquiry reports FF FF in its first bytes, one 0xDF command is sent. Four zero bytes
// from that command make ReadFlashId return false.
TEST_F(ReadinessTest, FlashIdentificationComesFromTheExtendedInquiryWhenItCarriesOne) {
    sim::DriveConfig extended;
    extended.flashId = {0xBF, 0xD6, 0x00, 0x01};
    sim::DriveConfig plain = extended;
    plain.extendedInquiry = false;
    sim::DriveConfig unset = extended;
    unset.faults.reportedFlashId = std::array<std::uint8_t, 4>{0xFF, 0xFF, 0x00, 0x00};
    sim::DriveConfig blank = plain;
    blank.faults.reportedFlashId = std::array<std::uint8_t, 4>{0, 0, 0, 0};
    const auto device = DevicesFor({extended, plain, unset, blank});

    const struct {
        const char* name;
        bool answer;
        std::array<std::uint8_t, 4> id;
        int flashIdCommands;
    } expected[] = {
        {"extended inquiry", true, {0xBF, 0xD6, 0x00, 0x01}, 0},
        {"no extended inquiry", true, {0xBF, 0xD6, 0x00, 0x01}, 1},
        {"FFFF in the extended inquiry", true, {0xFF, 0xFF, 0x00, 0x00}, 1},
        {"an empty answer", false, {0, 0, 0, 0}, 1},
    };
    for (std::size_t slot = 0; slot < std::size(expected); ++slot) {
        ASSERT_TRUE(device->SelectDrive(static_cast<int>(slot)));
        TakeSent();
        EXPECT_EQ(device->ReadFlashId(), expected[slot].answer) << expected[slot].name;
        // The reply buffer is compared only when the read succeeds; its contents after a failure
        // are not checked.
        const std::uint8_t* reply = device->ReplyBuffer();
        if (expected[slot].answer) {
            EXPECT_EQ((std::array<std::uint8_t, 4>{reply[0], reply[1], reply[2], reply[3]}), expected[slot].id)
                << expected[slot].name;
        }
        EXPECT_EQ(Count(TakeSent(), 0xDF), expected[slot].flashIdCommands) << expected[slot].name;
    }
}

// Drive 0 has an open tray and no disc. Drive 1 is slot-loading, with a disc and a background
// format running.
TEST_F(ReadinessTest, TrayLoaderAndMediumAnswers) {
    sim::DriveConfig tray;
    tray.trayOpen = true;
    sim::DriveConfig slot;
    slot.loader = sim::LoadingMechanism::Slot;
    slot.discPresent = true;
    slot.backgroundFormat = sim::BackgroundFormat::Running;
    const auto device = DevicesFor({tray, slot});

    ASSERT_TRUE(device->SelectDrive(0));
    EXPECT_TRUE(device->Readiness().IsTrayOpen());
    EXPECT_FALSE(device->Readiness().IsSlotLoading());
    EXPECT_TRUE(device->Readiness().HasFeature(0x0003));
    EXPECT_FALSE(device->Readiness().HasFeature(0x0107));
    // Loading closes the tray and ejecting opens it again, with the medium query in between still
    // finding no disc.
    EXPECT_TRUE(device->Readiness().LoadTray());
    EXPECT_FALSE(device->Readiness().IsTrayOpen());
    EXPECT_EQ(device->Readiness().BackgroundFormatStatus(), 4);  // no disc to ask about
    EXPECT_TRUE(device->Readiness().NoMediumPresent());
    EXPECT_TRUE(device->Readiness().EjectTray());
    EXPECT_TRUE(device->Readiness().IsTrayOpen());

    ASSERT_TRUE(device->SelectDrive(1));
    EXPECT_TRUE(device->Readiness().IsSlotLoading());
    // The slot drive is waited on before the medium is asked about. The running format then
    // reports status 2, not the 4 seen without a disc.
    EXPECT_TRUE(device->Readiness().WaitReady(60));
    EXPECT_FALSE(device->Readiness().NoMediumPresent());
    EXPECT_EQ(device->Readiness().BackgroundFormatStatus(), 2);
}

// One attention at start clears after two polls. An attention that never clears stops the poll at
// its limit with a false result, and the status keeps sense key 6.
TEST_F(ReadinessTest, UnitAttentionIsClearedButNotForEver) {
    sim::DriveConfig once;
    once.unitAttentionAtStart = true;
    sim::DriveConfig forever;
    forever.faults.unitAttentionForever = true;
    const auto device = DevicesFor({once, forever});

    ASSERT_TRUE(device->SelectDrive(0));
    TakeSent();
    EXPECT_TRUE(device->Readiness().ClearUnitAttention());
    // Exactly two commands starting with 0x00 are sent for a single pending attention.
    EXPECT_EQ(Count(TakeSent(), 0x00), 2);

    ASSERT_TRUE(device->SelectDrive(1));
    TakeSent();
    EXPECT_FALSE(device->Readiness().ClearUnitAttention());
    EXPECT_EQ(Count(TakeSent(), 0x00), 100);  // the limit of the unit attention poll
    EXPECT_TRUE(device->Status().SenseKeyIs(6));
}

// The fake clock only moves as the wait pauses, so the elapsed virtual time shows how many pauses
// ran. The pump counter shows that the wait yields while it polls.
TEST_F(ReadinessTest, WaitReadyRunsOnTheInjectedClockUntilReadyOrTimeOut) {
    sim::DriveConfig config;
    config.discPresent = true;
    config.rebootSeconds = 2.0;
    const auto device = DeviceFor(config);
    int pumped = 0;
    SetMessagePump([&] { ++pumped; });

    // The power cycle restarts the drive's two-second boot.
    machine_.Drive('D')->PowerCycle();
    const double start = machine_.clock().Seconds();
    EXPECT_TRUE(device->Readiness().WaitReady(60));
    const double waited = machine_.clock().Seconds() - start;
    EXPECT_GE(waited, 2.0);
    // At most one pause past the boot, and one for the unit attention the boot leaves.
    EXPECT_LT(waited, 2.0 + 2 * 0.3 + 0.1);
    EXPECT_EQ(device->Status().result, 1);
    EXPECT_GT(pumped, 0);

    machine_.Drive('D')->PowerCycle();
    const double again = machine_.clock().Seconds();
    EXPECT_FALSE(device->Readiness().WaitReady(1.0));  // still booting after a second
    // The time-out ends the wait at one second or later, but before the two-second boot would
    // finish.
    EXPECT_GE(machine_.clock().Seconds() - again, 1.0);
    EXPECT_LT(machine_.clock().Seconds() - again, 2.0);
    // The pump lambda captures the local counter by reference, so it is cleared before that
    // counter goes out of scope.
    SetMessagePump({});
}

// With the attention never clearing, WaitReady gives up within its five seconds and the last sense
// key is 6.
TEST_F(ReadinessTest, WaitReadyGivesUpOnADriveThatKeepsReportingUnitAttention) {
    sim::DriveConfig config;
    config.faults.unitAttentionForever = true;
    const auto device = DeviceFor(config);
    EXPECT_FALSE(device->Readiness().WaitReady(5));
    EXPECT_TRUE(device->Status().SenseKeyIs(6));
}

}  // namespace
}  // namespace atapi::testing
