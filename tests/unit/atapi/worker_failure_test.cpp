// A flash worker whose transfer is cut short by an exception (here the run log's disk failing in
// the middle of the traced transfer) ends as a failure, never with the success it started from.
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/unit/atapi/parser_fixture.h"
#include "ui/dispatcher.h"

namespace transfer_test {
namespace {

// A run log whose `failAt`-th write throws, as a full or vanished disk can make a logging layer do.
class FailingLog final : public os::AppendFile {
public:
    explicit FailingLog(int failAt) : failAt_(failAt) {}
    void Write(std::string_view) override {
        if (++writes_ == failAt_) throw std::runtime_error("disk full");
    }

private:
    int failAt_;
    int writes_ = 0;
};

class WorkerCutShort : public ParserTest, public ::testing::WithParamInterface<int> {};

TEST_P(WorkerCutShort, EndsAsFailure) {
    {
        const int failAt = GetParam();
        atapi::AtapiDevice& device = Open();
        Image image = Firmware(256 * 1024, "ZR16");
        FailingLog log(failAt);
        auto record = Record(device, image);
        record.logFile = &log;
        device.SetUpdateResult(0x55);

        QueueDispatcher dispatcher;
        int ended = 0;
        std::uint8_t outcome = 0x55;
        atapi::Parser::Start(record, {.clock = machine_.clock(), .dispatcher = &dispatcher,
                                      .endEvent = [&](const atapi::Parser& worker) {
                                          ++ended;
                                          outcome = worker.Device()->UpdateResult();
                                      }});
        for (int round = 0; ended == 0 && round < 6000; ++round) {
            dispatcher.queue.WaitForTask(50);
            dispatcher.ProcessMessages();
        }
        ASSERT_EQ(ended, 1);
        EXPECT_EQ(outcome, atapi::kUpdateFailure);
    }
}

// The log write that fails: early in the transfer, and after some chunks went out.
INSTANTIATE_TEST_SUITE_P(AtTheLogWrite, WorkerCutShort, ::testing::Values(3, 40));

}  // namespace
}  // namespace transfer_test
