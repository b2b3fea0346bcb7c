// The outcome of a command: the one judgement of what a transport reported, and the ASPI
// transport as a drive object on the 95/98/ME family uses it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "atapi/command_timeouts.h"
#include "atapi/transport.h"
#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

// `transferred` is 512 so the tests can see whether the outcome keeps it. Sense bytes 12 and 13
// are fixed, so the additional sense code is always 0x3A.
TransportReply Reply(bool delivered, std::uint8_t status, std::uint32_t systemError, std::uint8_t senseKey) {
    TransportReply reply;
    reply.delivered = delivered;
    reply.scsiStatus = status;
    reply.systemError = systemError;
    reply.transferred = 512;
    reply.sense[2] = senseKey;
    reply.sense[12] = 0x3A;
    reply.sense[13] = 0x01;
    return reply;
}

// The same `Judge` serves both transports. Pass-through (which reports system errors) times out
// only through `kErrorSemTimeout` and ignores elapsed time, so 99 s still succeeds. ASPI instead
// fails as timed out whenever elapsed exceeds the 10 s limit, even with sense data. SCSI status 2
// maps to check condition and status 8 to failure.
TEST(CommandOutcome, OneJudgementForBothKindsOfTransport) {
    constexpr std::uint32_t kTimeout = 10;
    const struct {
        const char* name;
        TransportReply reply;
        bool reportsSystemErrors;
        double elapsed;
        std::uint8_t result;
        bool timedOut;
    } cases[] = {
        {"pass-through good", Reply(true, 0, 0, 0), true, 1, kResultSuccess, false},
        {"pass-through good but slow", Reply(true, 0, 0, 0), true, 99, kResultSuccess, false},
        {"pass-through check condition", Reply(true, 2, 0, 6), true, 1, kResultCheckCondition, false},
        {"pass-through busy", Reply(true, 8, 0, 0), true, 1, kResultFailed, false},
        {"pass-through time-out", Reply(false, 0, os::kErrorSemTimeout, 0), true, 1, kResultFailed, true},
        {"pass-through other system error", Reply(false, 0, 1167, 0), true, 1, kResultFailed, false},
        {"ASPI complete", Reply(true, 0, 0, 0), false, 1, kResultSuccess, false},
        {"ASPI complete but outlasting its time-out", Reply(true, 0, 0, 0), false, 11, kResultFailed, true},
        {"ASPI sense key", Reply(true, 2, 0, 5), false, 1, kResultCheckCondition, false},
        {"ASPI sense key after the time-out", Reply(true, 2, 0, 5), false, 11, kResultFailed, true},
        {"ASPI still pending", Reply(false, 0, 0, 0), false, 1, kResultFailed, false},
    };
    // Data counts as moved only on success, and a system error is kept only for a failing
    // pass-through. Sense key, ASC and elapsed time are copied through in every case.
    for (const auto& c : cases) {
        const CommandOutcome outcome = Transport::Judge(c.reply, c.reportsSystemErrors, c.elapsed, kTimeout);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(outcome.transferred, c.result == kResultSuccess ? 512u : 0u) << c.name << ": only a success moves data";
        EXPECT_EQ(outcome.systemError.has_value(), c.reportsSystemErrors && c.result != kResultSuccess) << c.name;
        EXPECT_EQ(outcome.senseKey, c.reply.sense[2]) << c.name;
        EXPECT_EQ(outcome.asc, 0x3A) << c.name;
        EXPECT_EQ(outcome.elapsed, c.elapsed) << c.name;
    }
}

// An ASPI manager with one CD-ROM drive at adapter 0, target 1; each command takes the time
// and ends with the status and sense the test scripts.
class ScriptedAspi final : public os::AspiLibrary {
public:
    // By default a step completes at once with no sense data.
    struct Step {
        std::uint8_t srbStatus = os::kAspiStatusComplete;
        std::uint8_t senseKey = 0;
        double seconds = 0;
    };

    explicit ScriptedAspi(sim::FakeClock& clock) : clock_(clock) {}

    // Loading always succeeds and hands out a manager that shares this object's script, request
    // log and clock.
    std::unique_ptr<os::AspiManager> Load(os::AspiLoadError& error) override {
        error = os::AspiLoadError::None;
        return std::make_unique<Manager>(*this);
    }

    // Steps are consumed front first, one per executed command. Every request is logged, including
    // those that run with an empty script.
    std::deque<Step> script;
    std::vector<os::AspiRequest> requests;

private:
    class Manager final : public os::AspiManager {
    public:
        explicit Manager(ScriptedAspi& owner) : owner_(owner) {}
        std::uint32_t SupportInfo() override { return 0x0101; }
        std::uint8_t HostAdapterInquiry(std::uint8_t, std::uint8_t& count) override {
            count = 1;
            return os::kAspiStatusComplete;
        }
        // Only target 1, LUN 0 reports a CD-ROM, so enumeration finds exactly one drive.
        std::uint8_t DeviceType(std::uint8_t, std::uint8_t target, std::uint8_t lun, std::uint8_t& type) override {
            type = target == 1 && lun == 0 ? os::kAspiDeviceTypeCdRom : 0;
            return os::kAspiStatusComplete;
        }
        // With an empty script the command completes without advancing time. Otherwise the step's
        // seconds are added to the fake clock, which is what the transport measures as elapsed
        // time.
        os::AspiResult Execute(const os::AspiRequest& request) override {
            owner_.requests.push_back(request);
            os::AspiResult result;
            if (owner_.script.empty()) {
                result.srbStatus = os::kAspiStatusComplete;
                return result;
            }
            const Step step = owner_.script.front();
            owner_.script.pop_front();
            owner_.clock_.Advance(step.seconds);
            result.srbStatus = step.srbStatus;
            result.sense[2] = step.senseKey;
            return result;
        }

    private:
        ScriptedAspi& owner_;
    };

    sim::FakeClock& clock_;
};

using AspiCommandTest = DeviceTest;

TEST_F(AspiCommandTest, AspiTransportJudgesTimeOutsByTheClock) {
    // Selecting the 98 family makes the device pick ASPI; the test asserts this.
    UseWindowsVersion("win98");
    ScriptedAspi aspi(machine_.clock());
    AtapiDevice device(Environment(aspi));
    ASSERT_TRUE(device.AspiInUse());
    ASSERT_EQ(device.DriveCount(), 1);
    ASSERT_TRUE(device.SelectDrive(0));
    const std::uint32_t timeout = CommandTimeoutSeconds(TemplateOf(CdbTemplate::ReadDiscInformation));

    aspi.requests.clear();
    ASSERT_TRUE(device.Commands().ReadDiscInformation(34));
    ASSERT_EQ(aspi.requests.size(), 1u);
    EXPECT_EQ(aspi.requests[0].adapter, 0);
    EXPECT_EQ(aspi.requests[0].target, 1);
    EXPECT_EQ(aspi.requests[0].lun, 0);
    EXPECT_EQ(aspi.requests[0].length, 34u);
    EXPECT_EQ(aspi.requests[0].buffer, device.ReplyBuffer());
    // The ASPI wait is twice the command's time-out in milliseconds; for example, a 10 s time-out
    // waits 20000 ms.
    EXPECT_EQ(aspi.requests[0].waitMilliseconds, timeout * 2000u);
    EXPECT_EQ(device.Status().transferred, 34u) << "ASPI counts all data as moved";

    // Completing after more than the time-out is judged as a failure, and nothing counts as moved.
    aspi.script = {{.srbStatus = os::kAspiStatusComplete, .seconds = timeout + 1.0}};
    EXPECT_FALSE(device.Commands().ReadDiscInformation(34));
    EXPECT_TRUE(device.Status().timedOut);
    EXPECT_EQ(device.Status().result, kResultFailed);
    EXPECT_EQ(device.Status().transferred, 0u);

    // A non-complete SRB status with sense key 2 becomes a check condition, with no time-out and
    // no system error.
    aspi.script = {{.srbStatus = 0x04, .senseKey = 2}};
    EXPECT_FALSE(device.Commands().ReadDiscInformation(34));
    EXPECT_FALSE(device.Status().timedOut);
    EXPECT_EQ(device.Status().result, kResultCheckCondition);
    EXPECT_EQ(device.Status().senseKey, 2);
    EXPECT_EQ(device.LastSystemError(), 0u) << "ASPI reports no system error";

    // Once the drive is closed, commands fail without reaching ASPI.
    device.CloseDrive();
    aspi.requests.clear();
    EXPECT_FALSE(device.Commands().TestUnitReady()) << "no drive selected";
    EXPECT_TRUE(aspi.requests.empty());
}

}  // namespace
}  // namespace atapi::testing
