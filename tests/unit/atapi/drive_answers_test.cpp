// What drives answered, kept for the run: asked once and shared by every drive object, answered
// with the drive's own bytes, and asked again once the drive may have changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "atapi/drive_answers.h"
#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

class KeptAnswersTest : public DeviceTest {
protected:
    std::unique_ptr<AtapiDevice> MakeKeepingDevice() {
        AtapiEnvironment environment = Environment();
        environment.answers = &answers_;
        return std::make_unique<AtapiDevice>(environment);
    }

    std::size_t SentWithOpcode(std::uint8_t opcode) {
        const auto sent = TakeSent();
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [opcode](const SentCommand& c) { return c.cdb[0] == opcode; }));
    }

    DriveAnswers answers_;
};

TEST_F(KeptAnswersTest, EveryDriveObjectOfTheRunGetsTheDrivesOwnAnswerWithoutAskingAgain) {
    ASSERT_TRUE(AddDrive('E'));
    ASSERT_TRUE(AddDrive('F', {}, sim::AddressQuery::Answers, {.portNumber = 1, .pathId = 0, .targetId = 1, .lun = 0}));
    const auto first = MakeKeepingDevice();
    EXPECT_EQ(SentWithOpcode(0x12), 2u);
    const auto second = MakeKeepingDevice();
    EXPECT_EQ(SentWithOpcode(0x12), 0u) << "the second scan asks no drive";
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(std::memcmp(first->DriveAt(slot), second->DriveAt(slot), sizeof(DriveInfo)), 0) << slot;
    }

    // The extended inquiry kept is byte for byte what the drive answers, and leaves the rest of
    // the reply buffer as the caller had it.
    const auto asking = MakeDevice();
    ASSERT_TRUE(asking->SelectDrive(0) && first->SelectDrive(0));
    ASSERT_TRUE(asking->ExtendedInquiry());
    ASSERT_TRUE(first->ExtendedInquiry());
    TakeSent();
    std::memset(first->ReplyBuffer(), 0x5A, 1024);
    ASSERT_TRUE(first->Commands().Inquiry(false, false, 0, 240, 0x40));
    EXPECT_EQ(SentWithOpcode(0x12), 0u);
    EXPECT_EQ(std::memcmp(first->ReplyBuffer(), asking->ReplyBuffer(), first->Status().transferred), 0);
    EXPECT_EQ(first->ReplyBuffer()[first->Status().transferred], 0x5A);
    EXPECT_EQ(first->Status().result, 1);
}

// After each of these the drive may answer differently: the next INQUIRY reaches it.
TEST_F(KeptAnswersTest, AreAskedAgainOnceTheDriveMayHaveChanged) {
    struct Case {
        const char* name;
        std::function<void(AtapiDevice&, sim::MtkDrive&)> change;
    };
    const Case cases[] = {
        {"tray command", [](AtapiDevice& device, sim::MtkDrive&) { device.Commands().StartStopUnit(false, 0, true, false); }},
        {"WRITE BUFFER", [](AtapiDevice& device, sim::MtkDrive&) { device.Commands().WriteBufferChunk(0, 0, 0x80); }},
        {"register write", [](AtapiDevice& device, sim::MtkDrive&) { device.Vendor().WriteRegister(0x4816, 1); }},
        {"reset reported by UNIT ATTENTION",
         [](AtapiDevice& device, sim::MtkDrive& drive) {
             drive.PowerCycle();
             device.Readiness().WaitReady(60);  // until the drive has booted and reports the reset
             device.Commands().TestUnitReady();
         }},
        {"re-identification", [](AtapiDevice& device, sim::MtkDrive&) { device.WaitIdentity(); }},
    };
    ASSERT_TRUE(AddDrive('E'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = MakeKeepingDevice();
        ASSERT_TRUE(device->SelectDrive(0));
        ASSERT_TRUE(device->ReadIdentity());
        TakeSent();
        c.change(*device, *machine_.Drive('E'));
        const std::size_t during = SentWithOpcode(0x12);
        ASSERT_TRUE(device->ReadIdentity());
        EXPECT_EQ(SentWithOpcode(0x12), c.name == std::string("re-identification") ? 0u : 1u) << during;
        if (c.name == std::string("re-identification")) {
            EXPECT_EQ(during, 1u) << "WaitIdentity itself asks the drive";
        }
        // Reads that leave the drive alone keep the answers.
        device->Commands().TestUnitReady();
        device->Commands().ModeSense10(true, 0, 0x2A, 240);
        ASSERT_TRUE(device->ReadIdentity());
        EXPECT_EQ(SentWithOpcode(0x12), 0u);
    }
}

TEST_F(KeptAnswersTest, ComparisonsReadTheFlashFromTheDrive) {
    ASSERT_TRUE(AddDrive('E'));
    const auto device = MakeKeepingDevice();
    ASSERT_TRUE(device->SelectDrive(0));
    ASSERT_TRUE(device->Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, 0));
    ASSERT_TRUE(device->Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, 0));
    EXPECT_EQ(SentWithOpcode(0xDF), 1u);
    {
        const FlashFromDrive fromDrive(*device);
        ASSERT_TRUE(device->Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, 0));
        ASSERT_TRUE(device->Commands().Inquiry(false, false, 0, 96));
        EXPECT_EQ(SentWithOpcode(0xDF), 1u);
        EXPECT_EQ(SentWithOpcode(0x12), 0u) << "only flash reads bypass what was kept";
    }
    // Beyond the area the drive rules read, flash blocks are never kept.
    ASSERT_TRUE(device->Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, 64 * 1024));
    ASSERT_TRUE(device->Vendor().ReadFlashBlock(AtapiDevice::kFlashMemorySpace, 64 * 1024));
    EXPECT_EQ(SentWithOpcode(0xDF), 2u);
}

// A drop that happens while a read is on its way (another thread's transfer) keeps that read's
// answer out.
TEST(DriveAnswers, AnAnswerThatCrossedADropIsNotKept) {
    DriveAnswers answers;
    const Cdb inquiry = {0x12, 0, 0, 0, 96};
    const std::uint64_t before = answers.Generation("E");
    answers.Forget("E");
    answers.Keep("E", before, inquiry, 96, {.data = {1, 2, 3}});
    DriveAnswers::Answer found;
    EXPECT_FALSE(answers.Find("E", inquiry, 96, found));
    answers.Keep("E", answers.Generation("E"), inquiry, 96, {.data = {1, 2, 3}});
    ASSERT_TRUE(answers.Find("E", inquiry, 96, found));
    EXPECT_EQ(found.data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(answers.Find("F", inquiry, 96, found)) << "answers belong to their drive";
    EXPECT_FALSE(answers.Find("E", inquiry, 36, found)) << "and to the length asked for";
}

}  // namespace
}  // namespace atapi::testing
