// What the program adds to a firmware transfer. A 2 MiB image goes to a simulated drive twice:
// once by the drive object's transfer (profile, chunks with read-back, commit), once by a bare
// loop that sends the very same commands straight to the simulated drive, with nothing around
// them. Both see the same modelled per-command latency, slept in real time; the drive's own
// waits (its reboot after the commit) run on the simulator's virtual clock in both.
//
//   zerfin_bench [--mib N] [--fixed-us N] [--mbps N]
//
// Prints wall time, process CPU time and the number of commands of each, and their ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "atapi/atapi_device.h"
#include "sim/machine.h"
#include "synthetic_firmware.h"
#include "tests/support/simulated_drive_rig.h"

namespace {

constexpr std::array<std::uint8_t, 4> kFlashId = {0xC2, 0xE4, 0x00, 0x0E};  // has a flash profile

// The time one command takes on the bus and in the drive: a fixed part for the command and
// status phases and the drive firmware's handling, and the data phase at the transfer rate.
struct LatencyModel {
    double fixedMicroseconds = 500;
    double megabytesPerSecond = 16.7;

    void Wait(const os::PassThroughRequest& request) const {
        const bool data = request.direction != os::DataDirection::NoData;
        const double seconds = fixedMicroseconds / 1e6 + (data ? request.length / (megabytesPerSecond * 1e6) : 0.0);
        if (seconds >= 1e-6) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

struct Sent {
    os::PassThroughRequest request;
    std::vector<std::uint8_t> dataOut;
};

// The storage stack with the latency model in front of every command, and optionally a record
// of what was sent.
class ModelledDevice final : public os::ScsiDevice {
public:
    ModelledDevice(std::unique_ptr<os::ScsiDevice> inner, const LatencyModel& model, std::vector<Sent>* record)
        : inner_(std::move(inner)), model_(model), record_(record) {}

    os::PassThroughResult PassThrough(const os::PassThroughRequest& request) override {
        if (record_ != nullptr) {
            Sent sent{request, {}};
            if (request.direction == os::DataDirection::DataOut && request.buffer != nullptr)
                sent.dataOut.assign(request.buffer, request.buffer + request.length);
            record_->push_back(std::move(sent));
        }
        model_.Wait(request);
        return inner_->PassThrough(request);
    }
    bool GetAddress(os::ScsiAddress& address, std::uint32_t& length) override { return inner_->GetAddress(address, length); }
    bool QueryProperty(std::span<std::uint8_t, 40> block) override { return inner_->QueryProperty(block); }

private:
    std::unique_ptr<os::ScsiDevice> inner_;
    const LatencyModel& model_;
    std::vector<Sent>* record_;
};

class ModelledStorage final : public os::StorageSystem {
public:
    ModelledStorage(os::StorageSystem& inner, const LatencyModel& model, std::vector<Sent>* record)
        : inner_(inner), model_(model), record_(record) {}

    std::vector<std::string> LogicalDriveRoots() override { return inner_.LogicalDriveRoots(); }
    os::DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
    std::unique_ptr<os::ScsiDevice> Open(const std::string& name, std::uint32_t& lastError) override {
        auto device = inner_.Open(name, lastError);
        if (!device) return nullptr;
        return std::make_unique<ModelledDevice>(std::move(device), model_, record_);
    }

private:
    os::StorageSystem& inner_;
    const LatencyModel& model_;
    std::vector<Sent>* record_;
};

sim::DriveConfig BenchDrive() {
    sim::DriveConfig config;
    config.flashId = kFlashId;
    config.latencySeconds = 0;  // the latency is the model's, in real time
    return config;
}

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::uint64_t commands = 0;
    bool done = false;
};

std::uint64_t CommandsOf(const sim::MtkDrive& drive) {
    std::uint64_t total = 0;
    for (const auto& [opcode, count] : drive.Record().commandsByOpcode) total += count;
    return total;
}

template <typename Run>
Figures Measure(Run run) {
    Figures figures;
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    figures.done = run();
    figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return figures;
}

// The program's transfer on a fresh machine; `record` keeps what it sent.
Figures ProgramTransfer(std::vector<std::uint8_t> image, const LatencyModel& model, std::vector<Sent>* record) {
    testing_support::SimulatedDriveRig rig;
    sim::Machine& machine = rig.machine;
    machine.AddDrive('E', BenchDrive());
    ModelledStorage storage(machine.Storage(), model, record);
    atapi::AtapiDevice device(rig.Environment({.storage = &storage}));
    if (!device.SelectDrive(0)) return {};
    const std::uint64_t before = CommandsOf(*machine.Drive('E'));
    if (record != nullptr) record->clear();
    Figures figures = Measure([&] {
        return device.Writer().TransferFirmware(
            {.image = {image.data(), image.size()}, .bootIncluded = true});
    });
    figures.commands = CommandsOf(*machine.Drive('E')) - before;
    figures.done = figures.done && std::equal(image.begin(), image.end(), machine.Drive('E')->Flash().begin());
    return figures;
}

// The same commands sent one after the other straight to a simulated drive.
Figures BareLoop(const std::vector<Sent>& commands, const std::vector<std::uint8_t>& image, const LatencyModel& model) {
    sim::FakeClock clock;
    sim::MtkDrive drive(BenchDrive(), clock);
    std::vector<std::uint8_t> in(64 * 1024);
    std::vector<std::uint8_t> out(64 * 1024);
    Figures figures = Measure([&] {
        for (const Sent& sent : commands) {
            os::PassThroughRequest request = sent.request;
            if (request.direction == os::DataDirection::DataOut) {
                std::copy(sent.dataOut.begin(), sent.dataOut.end(), out.begin());
                request.buffer = out.data();
            } else if (request.buffer != nullptr) {
                request.buffer = in.data();
            }
            model.Wait(request);
            drive.Execute(request);
        }
        return true;
    });
    figures.commands = CommandsOf(drive);
    figures.done = std::equal(image.begin(), image.end(), drive.Flash().begin());
    return figures;
}

void Print(const char* name, const Figures& f) {
    std::printf("%-22s wall %8.3f s   cpu %8.3f s   commands %6llu   flash %s\n", name, f.wallSeconds, f.cpuSeconds,
                static_cast<unsigned long long>(f.commands), f.done ? "matches" : "DIFFERS");
}

double Argument(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    LatencyModel model;
    model.fixedMicroseconds = Argument(argc, argv, "--fixed-us", model.fixedMicroseconds);
    model.megabytesPerSecond = Argument(argc, argv, "--mbps", model.megabytesPerSecond);
    const auto size = static_cast<std::size_t>(Argument(argc, argv, "--mib", 2) * 1024 * 1024);
    const std::vector<std::uint8_t> image = image_maker::Noise(size, 12345);

    // The commands the program sends, taken once without latency.
    std::vector<Sent> commands;
    const LatencyModel none{.fixedMicroseconds = 0, .megabytesPerSecond = 1e12};
    ProgramTransfer(image, none, &commands);

    std::printf("image %zu bytes; latency per command %.0f us + data at %.1f MB/s\n", size, model.fixedMicroseconds,
                model.megabytesPerSecond);
    const Figures program = ProgramTransfer(image, model, nullptr);
    const Figures bare = BareLoop(commands, image, model);
    Print("program (transfer)", program);
    Print("bare command loop", bare);
    std::printf("ratio program/bare:    wall %.3f   cpu %.3f   commands %.3f\n", program.wallSeconds / bare.wallSeconds,
                program.cpuSeconds / bare.cpuSeconds,
                static_cast<double>(program.commands) / static_cast<double>(bare.commands));
    return program.done && bare.done ? 0 : 1;
}
