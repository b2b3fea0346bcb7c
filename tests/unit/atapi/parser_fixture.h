#pragma once
// A flash worker on a drive object of the simulated machine: the record filled as the update
// command fills it, run synchronously on the test thread, its step codes in an in-memory log.

#include <string>
#include <thread>
#include <vector>

#include "atapi/parser.h"
#include "common/packaging_scheme.h"
#include "tests/unit/atapi/transfer_fixture.h"
#include "ui/dispatcher.h"

namespace transfer_test {

// The user-interface thread of a test: posted tasks wait until the test runs them.
class QueueDispatcher final : public ui::Dispatcher {
public:
    void Post(Task task) override { queue.Push(std::move(task)); }
    void ProcessMessages() override { queue.RunPending(); }
    bool OnUiThread() const override { return std::this_thread::get_id() == owner; }

    ui::TaskQueue queue;
    std::thread::id owner = std::this_thread::get_id();
};

class ParserTest : public TransferTest {
protected:
    // The record for the drive object and an image, logging on.
    atapi::_STRUCT_THREAD_PARAMETER Record(atapi::AtapiDevice& device, Image& image) {
        atapi::_STRUCT_THREAD_PARAMETER record;
        record.device = &device;
        record.image = image;
        record.imageLength = static_cast<std::int32_t>(image.size());
        record.logCommands = true;
        record.logFile = &log_;
        return record;
    }

    // Runs the worker's body on the test thread; the outcome is the device's.
    std::uint8_t Execute(const atapi::_STRUCT_THREAD_PARAMETER& record) {
        atapi::Parser parser(record, {.clock = machine_.clock()});
        parser.Execute();
        return record.device != nullptr ? record.device->UpdateResult() : 0xFF;
    }

    // The step codes of the log, in order (the command trace left out).
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        std::size_t at = 0;
        const std::string& text = log_.text();
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const bool step = line.size() > 1 && line.back() == ' ' && (line[0] == 'R' || line[0] == 'W');
            if (step) steps.push_back(line.substr(0, line.size() - 1));
        }
        return steps;
    }

    atapi::testing::RecordingSink log_;
};

// The slot data of a packaged image: a 1024-byte table and the new revision's key byte.
struct SlotData {
    std::vector<std::uint8_t> block = sim_test::Noise(1024, 99);
    std::string newRevision = "ZR16";

    std::int32_t RevisionSum() const {
        std::int32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += static_cast<std::int8_t>(newRevision[i]);
        return sum;
    }
    // The image as the packer stores it in its slot.
    Image Scrambled(Image image) const {
        common::ScrambleImage(image, std::span<const std::uint8_t, 1024>(block.data(), 1024),
                              common::ScrambleKeyByte(newRevision));
        return image;
    }
};

}  // namespace transfer_test
