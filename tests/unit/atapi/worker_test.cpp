// The flash worker as a thread: two drives updated at once from one reused record, the end
// events run on the user-interface thread; and the kernel-driver and port branches, which hand
// the image to back-ends that are reached through their interfaces (recording doubles here).
#include <chrono>
#include <thread>
#include <vector>

#include "atapi/flash_backends.h"
#include "tests/unit/atapi/parser_fixture.h"
#include "ui/dispatcher.h"

namespace transfer_test {
namespace {

// The result starts at 77 so the test can see it cleared. Each code set is logged, the image is
// copied when the parameter arrives, and a run sets `resultOfRun`.
class RecordingKernelDriver final : public atapi::KernelDriverFlash {
public:
    std::uint8_t ResultCode() const override { return result; }
    void SetResultCode(std::uint8_t code) override {
        result = code;
        codesSet.push_back(code);
    }
    void SetFlashParameter(const atapi::_MTKFLASH_PARAMETER& given) override {
        parameter = given;
        image.assign(given.image, given.image + given.length);
    }
    void RunFlashSequence() override {
        ++runs;
        result = resultOfRun;
    }

    std::uint8_t result = 77;
    std::uint8_t resultOfRun = 0;
    std::vector<std::uint8_t> codesSet;
    atapi::_MTKFLASH_PARAMETER parameter;
    Image image;
    int runs = 0;
};

// Keeps only the image pointer and length; `Update` always succeeds and the result code is always
// 0.
class RecordingPort final : public atapi::PortFlash {
public:
    void SetProgress(atapi::UpdateProgress* given) override { progress = given; }
    void SetImage(std::uint8_t* given, std::uint32_t length) override {
        image = given;
        imageLength = length;
    }
    bool Update() override {
        ++updates;
        return true;
    }
    std::int32_t ResultCode() const override { return 0; }

    atapi::UpdateProgress* progress = nullptr;
    std::uint8_t* image = nullptr;
    std::uint32_t imageLength = 0;
    int updates = 0;
};

// A progress sink the tests only compare by address.
struct NoProgress final : atapi::UpdateProgress {
    void Percent(std::int32_t) override {}
    void Status(const std::string&) override {}
};
// A single shared instance, so the tests can check by address that the worker passed it along.
NoProgress Progress;

// Both devices share one environment but select different drives (indexes 0 and 1); each image
// embeds its own revision and seed.
TEST_F(ParserTest, TwoWorkersUpdateTheirOwnDrivesFromOneReusedRecord) {
    ASSERT_TRUE(machine_.AddDrive('E', TransferDrive()));
    ASSERT_TRUE(machine_.AddDrive('F', TransferDrive()));
    const atapi::AtapiEnvironment environment = rig_.Environment();
    atapi::AtapiDevice first(environment);
    atapi::AtapiDevice second(environment);
    ASSERT_TRUE(first.SelectDrive(0));
    ASSERT_TRUE(second.SelectDrive(1));
    Image firstImage = Firmware(256 * 1024, "ZR16", 1);
    Image secondImage = Firmware(256 * 1024, "ZR17", 2);
    const Image firstExpected = firstImage;
    const Image secondExpected = secondImage;

    QueueDispatcher dispatcher;
    struct Ended {
        const atapi::AtapiDevice* device;
        std::uint8_t outcome;
        bool onUiThread;
    };
    std::vector<Ended> ended;
    // Each end event records which device finished, its result, and whether it ran on the UI
    // thread.
    const atapi::ParserContext context{
        .clock = machine_.clock(), .dispatcher = &dispatcher, .endEvent = [&](const atapi::Parser& worker) {
            ended.push_back({worker.Device(), worker.Device()->UpdateResult(), dispatcher.OnUiThread()});
        }};

    atapi::_STRUCT_THREAD_PARAMETER record;
    record.device = &first;
    record.image = firstImage;
    record.imageLength = static_cast<std::int32_t>(firstImage.size());
    record.updateBootCode = true;
    atapi::Parser::Start(record, context);
    // The record is changed right after `Start` returns; the test passes only if each worker has
    // already taken its own device and image.
    record.device = &second;  // the update command reuses its record for the next drive at once
    record.image = secondImage;
    atapi::Parser::Start(record, context);

    // End events run only inside `ProcessMessages` on this thread. The loop stops after both have
    // ended or after 6000 waits of 50 ms.
    for (int round = 0; ended.size() < 2 && round < 6000; ++round) {
        dispatcher.queue.WaitForTask(50);
        dispatcher.ProcessMessages();
    }
    ASSERT_EQ(ended.size(), 2u);
    for (const Ended& end : ended) {
        EXPECT_EQ(end.outcome, atapi::kUpdateSuccess);
        EXPECT_TRUE(end.onUiThread);
    }
    EXPECT_NE(ended[0].device, ended[1].device);
    const Image firstFlash = machine_.Drive('E')->Flash();
    const Image secondFlash = machine_.Drive('F')->Flash();
    // Only the image-length prefix of each flash is compared, since the flash may be longer than
    // the image.
    EXPECT_TRUE(std::equal(firstExpected.begin(), firstExpected.end(), firstFlash.begin()));
    EXPECT_TRUE(std::equal(secondExpected.begin(), secondExpected.end(), secondFlash.begin()));
}

// The record's image is scrambled with the slot's block. The parameter points at a separate
// 16-byte window, yet the driver must receive the worker's own buffer.
TEST_F(ParserTest, KernelDriverBranchHandsTheUnscrambledImageToTheDriver) {
    const SlotData slot;
    const Image plain = Firmware(256 * 1024, "ZR16");
    Image image = slot.Scrambled(plain);
    Image windowCopy(16, 0);
    RecordingKernelDriver driver;
    driver.resultOfRun = 11;

    atapi::_STRUCT_THREAD_PARAMETER record;
    record.mtk = &driver;
    record.image = image;
    record.imageLength = static_cast<std::int32_t>(image.size());
    record.slotBlock = slot.block.data();
    record.revisionSum = slot.RevisionSum();
    record.mtkParameter = {.image = windowCopy.data(), .dumpFileName = "", .length = 256 * 1024, .write = true,
                           .progress = &Progress};
    atapi::Parser parser(record, {.clock = machine_.clock()});
    // `Execute` runs the worker synchronously on the test thread.
    parser.Execute();

    // The worker sets the result code once, to 0, before starting the run.
    EXPECT_EQ(driver.codesSet, std::vector<std::uint8_t>{0}) << "the result is cleared before the run";
    EXPECT_EQ(driver.runs, 1);
    EXPECT_EQ(driver.ResultCode(), 11) << "the driver's own result is the outcome";
    EXPECT_NE(driver.parameter.image, windowCopy.data()) << "the worker's own image, not the window's";
    EXPECT_NE(driver.parameter.image, image.data()) << "the worker unscrambles a copy of the record's image";
    EXPECT_EQ(image, slot.Scrambled(plain)) << "the record's image stays as given";
    EXPECT_EQ(driver.parameter.length, 256u * 1024);
    EXPECT_TRUE(driver.parameter.write);
    EXPECT_EQ(driver.parameter.progress, &Progress);
    EXPECT_EQ(driver.image, plain);
}

// The port branch passes the worker's copy of the image unchanged, along with the progress sink
// taken from `mtkParameter`.
TEST_F(ParserTest, PortBranchHandsTheImageAsItIsWithTheCallbacks) {
    const SlotData slot;
    Image image = Firmware(256 * 1024, "ZR16");
    const Image original = image;
    RecordingPort port;

    atapi::_STRUCT_THREAD_PARAMETER record;
    record.port = &port;
    record.image = image;
    record.imageLength = static_cast<std::int32_t>(image.size());
    record.slotBlock = slot.block.data();
    record.mtkParameter.progress = &Progress;
    atapi::Parser parser(record, {.clock = machine_.clock()});
    parser.Execute();

    EXPECT_EQ(port.updates, 1);
    ASSERT_NE(port.image, nullptr);
    EXPECT_EQ(Image(port.image, port.image + port.imageLength), original) << "the worker's copy of the image";
    EXPECT_EQ(port.imageLength, 256u * 1024);
    EXPECT_EQ(port.progress, &Progress);
    EXPECT_EQ(image, original) << "port images are never unscrambled";
}

}  // namespace
}  // namespace transfer_test
