// The real-time drive model shared by zerfin-sim and the real-time bench: what each command costs
// (the commit is told by WRITE BUFFER's control byte), the figures read from the setting, and the
// storage stack around a simulated machine whose drives answer through it.
#include "main/realtime_drives.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "main/real_time_machine.h"
#include "sim/machine.h"
#include "sim/scenario.h"

namespace {

using simulated::DriveTime;

// Builds a pass-through request from a twelve-byte CDB; the braced lists below fill only the
// leading bytes, and value-initialization leaves every later byte zero, so byte 9 is the control
// byte of a ten-byte command.
os::PassThroughRequest Request(std::array<std::uint8_t, 12> cdb,
                               os::DataDirection direction = os::DataDirection::NoData, std::uint8_t* buffer = nullptr,
                               std::uint32_t length = 0) {
    return {.cdb = cdb, .direction = direction, .buffer = buffer, .length = length};
}

TEST(DriveTimeTest, ChargesTheCommandItsDataAndACommitWithTheReboot) {
    // The four figures are chosen so each part of a cost can be read off the sum: the fixed 0.001
    // s, 500 bytes at 1000 bytes/s giving 0.5 s, and a commit adding 6 + 4 = 10 s.
    const DriveTime time{.fixedSeconds = 0.001, .bytesPerSecond = 1000.0, .commitSeconds = 6.0, .rebootSeconds = 4.0};
    std::vector<std::uint8_t> data(500);
    struct Case {
        const char* what;
        os::PassThroughRequest request;
        double seconds;
    };
    // Traced expectations: a command with no data costs only the fixed 0.001 s, and a 500-byte
    // transfer either way costs 0.001 + 0.5 = 0.501 s. A WRITE BUFFER (0x3B) whose control byte
    // has bit 0x80 set, alone or as in 0xA0, costs 0.001 + 6 + 4 = 10.001 s. The same bit in byte
    // 8, a control byte of 0x40, or another opcode such as 0x2A with 0x80 there adds nothing.
    const Case cases[] = {
        {"TEST UNIT READY", Request({0x00}), 0.001},
        {"WRITE BUFFER data", Request({0x3B, 0x05, 0x01, 0, 0, 0, 0, 0x01, 0xF4, 0x00}, os::DataDirection::DataOut,
                                      data.data(), 500), 0.501},
        {"READ BUFFER data", Request({0x3C, 0x02}, os::DataDirection::DataIn, data.data(), 500), 0.501},
        {"a length without a buffer moves no data", Request({0x3C, 0x02}, os::DataDirection::DataIn, nullptr, 500),
         0.001},
        {"commit, boot area kept", Request({0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x80}), 10.001},
        {"commit with the boot area", Request({0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0xA0}), 10.001},
        {"0x80 outside the control byte", Request({0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0x80, 0x00}), 0.001},
        {"another control byte", Request({0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x40}), 0.001},
        {"another command with 0x80 there", Request({0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), 0.001},
    };
    // A tolerance is used because the expected sums, such as 0.001 + 0.5, are not exact in binary
    // floating point.
    for (const Case& c : cases) EXPECT_NEAR(time.Of(c.request), c.seconds, 1e-9) << c.what;
}

// The first setting is "1", which yields the default figures: 0.5 ms fixed, 16.7e6 bytes/s, a 6 s
// commit and a 4 s reboot.
TEST(DriveTimeTest, ReadsTheFiguresOfTheSetting) {
    DriveTime time;
    std::string error;
    ASSERT_TRUE(simulated::ReadDriveTime("1", time, error));
    EXPECT_DOUBLE_EQ(time.fixedSeconds, 0.0005);
    EXPECT_DOUBLE_EQ(time.bytesPerSecond, 16.7e6);
    EXPECT_DOUBLE_EQ(time.commitSeconds, 6.0);
    EXPECT_DOUBLE_EQ(time.rebootSeconds, 4.0);

    // Keys carry their units: fixed-us=250 becomes 0.00025 s and mbps=33 becomes 33e6 bytes/s.
    // Commas and runs of spaces both separate pairs, and a reboot time of zero is accepted.
    ASSERT_TRUE(simulated::ReadDriveTime("fixed-us=250,mbps=33 commit-s=0.6  reboot-s=0", time, error)) << error;
    EXPECT_DOUBLE_EQ(time.fixedSeconds, 0.00025);
    EXPECT_DOUBLE_EQ(time.bytesPerSecond, 33e6);
    EXPECT_DOUBLE_EQ(time.commitSeconds, 0.6);
    EXPECT_DOUBLE_EQ(time.rebootSeconds, 0.0);

    // Refused settings: an unknown key, a zero rate, a negative time, an empty or non-numeric
    // value, infinity, trailing junk after a number, and a key with no '='.
    for (const char* refused : {"speed=3", "mbps=0", "commit-s=-1", "fixed-us=", "fixed-us=abc", "reboot-s=inf",
                                "commit-s=1 mbps=2x", "reboot-s"}) {
        DriveTime kept;
        // Marks one field before the call, so the check below proves that a refused setting leaves
        // the output untouched rather than partly written.
        kept.commitSeconds = 7.0;
        error.clear();
        EXPECT_FALSE(simulated::ReadDriveTime(refused, kept, error)) << refused;
        EXPECT_FALSE(error.empty()) << refused;
        EXPECT_DOUBLE_EQ(kept.commitSeconds, 7.0) << refused << ": a refused setting changes nothing";
    }
}

// Counts what a watcher is told.
class CountingWatcher final : public simulated::DriveWatcher {
public:
    // Records the drive name and the opcode in decimal, so an INQUIRY (0x12) on drive "\\.\E:"
    // becomes "\\.\E::18".
    void Sending(const std::string& drive, const os::PassThroughRequest& request) override {
        sent.push_back(drive + ":" + std::to_string(request.cdb[0]));
    }
    void Worked(TimePoint begin, TimePoint end) override {
        ++worked;
        // Stays true only if every reported span has its begin at or before its end.
        ordered = ordered && begin <= end;
    }
    std::vector<std::string> sent;
    int worked = 0;
    bool ordered = true;
};

TEST(RealTimeStorageTest, PassesEveryCommandToTheSimulatedDriveAndTellsTheWatcher) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(sim::LoadScenarioText("[drive E]\nvendor = KALDORA\nproduct = \"DVD-RW KD-816S\"\nrevision = 1.05\n"
                                      "[drive F]\nrevision = ZR15\n",
                                      "test.ini", "", machine, error))
        << error.Text();
    // A huge rate and zero fixed, commit and reboot times make the modelled cost of each command
    // negligible.
    const DriveTime none{.fixedSeconds = 0, .bytesPerSecond = 1e12, .commitSeconds = 0, .rebootSeconds = 0};
    CountingWatcher watcher;
    simulated::RealTimeStorage storage(machine.Storage(), none, &watcher);
    // The drive roots come straight from the wrapped machine storage.
    EXPECT_EQ(storage.LogicalDriveRoots(), machine.Storage().LogicalDriveRoots());

    std::uint32_t lastError = 0;
    // A drive letter that is not in the scenario yields no device, just as the machine storage
    // does.
    EXPECT_EQ(storage.Open("\\\\.\\Q:", lastError), nullptr) << "a drive the machine lacks stays missing";
    const std::unique_ptr<os::ScsiDevice> device = storage.Open("\\\\.\\E:", lastError);
    ASSERT_NE(device, nullptr);
    std::array<std::uint8_t, 36> inquiry{};
    // A 36-byte INQUIRY, laid out by the SCSI standard: the vendor is in bytes 8–15 and the
    // revision in bytes 32–35. The checks read the scenario's "KALDORA" and "1.05" back from those
    // places.
    const os::PassThroughResult result =
        device->PassThrough(Request({0x12, 0, 0, 0, 36}, os::DataDirection::DataIn, inquiry.data(), 36));
    ASSERT_TRUE(result.callSucceeded);
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 15), "KALDORA");
    EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.begin() + 36), "1.05");
    os::ScsiAddress address{};
    std::uint32_t length = 0;
    // GetAddress is not a pass-through, so the watcher still shows a single command and a single
    // span.
    EXPECT_TRUE(device->GetAddress(address, length));
    EXPECT_EQ(watcher.sent, std::vector<std::string>{"\\\\.\\E::18"});
    EXPECT_EQ(watcher.worked, 1);
    EXPECT_TRUE(watcher.ordered);
    // The machine's own record counts the INQUIRY once, which proves that the command reached the
    // simulated drive itself.
    EXPECT_EQ(machine.Drive('E')->Record().commandsByOpcode.at(0x12), 1u);
}

TEST(RealTimeMachineTest, TheSimulatedDrivesAnswerAtOnce) {
    sim::Machine machine;
    sim::ScenarioError error;
    ASSERT_TRUE(sim::LoadScenarioText("[drive E]\nlatency_ms = 2\ncommit_seconds = 6\nreboot_seconds = 4\n"
                                      "[drive F]\n",
                                      "test.ini", "", machine, error))
        << error.Text();
    // Building the real-time machine clears each drive's latency, commit and reboot times from its
    // configuration. The DriveTime model then charges the time alone, so a command is not paid for
    // twice.
    simulated::RealTimeMachine realTime(machine, DriveTime{});
    for (const char letter : {'E', 'F'}) {
        const sim::DriveConfig& config = machine.Drive(letter)->Config();
        // Drive E had a 2 ms latency, a 6 s commit and a 4 s reboot set in its scenario, and drive
        // F had none; both must read zero after the build.
        EXPECT_EQ(config.latencySeconds, 0) << letter << ": the drive time is the model's, counted once";
        EXPECT_EQ(config.commitSeconds, 0) << letter;
        EXPECT_EQ(config.rebootSeconds, 0) << letter;
    }
}

}  // namespace
