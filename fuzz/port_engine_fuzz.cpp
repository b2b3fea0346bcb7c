// The port-level engine against an IDE channel whose registers answer anything: every byte or
// word the engine reads from a port is the next byte (or two, high first) of the fuzz input, 0
// once it is used up, and what it writes goes nowhere. The serial-flash engine probes the two
// legacy channels, takes the first unit it found and updates it: unit ready, unlock, flash mode,
// the flash protocol and the chip's identification, erase, program and the read-back of every
// block, and leaving flash mode.
//
// Oracle: no chip stands behind these registers, and the input is far shorter than the image,
// so the registers cannot give the image back: an update must never be reported done, and a
// failed one names a result code.
//
// Seeds: with ZERFIN_PORT_ENGINE_SEEDS set to a folder, the target first runs an update on the
// simulated channel with a real chip of each of three families and writes the first bytes the
// engine read there as one seed each ("recorded_<family>"), then fuzzes as usual.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lowlevel/serial_driver.h"
#include "sim/drive_identity.h"
#include "sim/fake_clock.h"
#include "sim/port_bus.h"
#include "sim/spi_flash_models.h"
#include "synthetic_firmware.h"

namespace {

constexpr std::size_t kImageSize = 64 * 1024;
constexpr std::size_t kSeedLength = 4096;
constexpr double kAccessSeconds = 1e-6;  // one port access on a real bus, as the simulated bus charges it

// Registers that answer with the fuzz input.
class HostilePorts final : public os::PortIo {
public:
    HostilePorts(const std::uint8_t* data, std::size_t size, sim::FakeClock& clock) : data_(data), size_(size), clock_(clock) {}

    bool Usable() const override { return true; }
    std::uint8_t ReadByte(std::uint16_t) override {
        clock_.Advance(kAccessSeconds);
        return Next();
    }
    void WriteByte(std::uint16_t, std::uint8_t) override { clock_.Advance(kAccessSeconds); }
    std::uint16_t ReadWord(std::uint16_t) override {
        clock_.Advance(kAccessSeconds);
        const std::uint8_t high = Next();
        return static_cast<std::uint16_t>(high << 8 | Next());
    }
    void WriteWord(std::uint16_t, std::uint16_t) override { clock_.Advance(kAccessSeconds); }

private:
    std::uint8_t Next() { return offset_ < size_ ? data_[offset_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    sim::FakeClock& clock_;
};

// The simulated bus, with every value the engine reads kept in the order of HostilePorts.
class RecordingPorts final : public os::PortIo {
public:
    RecordingPorts(sim::PortBus& bus, std::vector<std::uint8_t>& values) : bus_(bus), values_(values) {}

    bool Usable() const override { return bus_.Usable(); }
    std::uint8_t ReadByte(std::uint16_t port) override {
        const std::uint8_t value = bus_.ReadByte(port);
        Keep(value);
        return value;
    }
    void WriteByte(std::uint16_t port, std::uint8_t value) override { bus_.WriteByte(port, value); }
    std::uint16_t ReadWord(std::uint16_t port) override {
        const std::uint16_t value = bus_.ReadWord(port);
        Keep(static_cast<std::uint8_t>(value >> 8));
        Keep(static_cast<std::uint8_t>(value));
        return value;
    }
    void WriteWord(std::uint16_t port, std::uint16_t value) override { bus_.WriteWord(port, value); }

private:
    void Keep(std::uint8_t value) {
        if (values_.size() < kSeedLength) values_.push_back(value);
    }

    sim::PortBus& bus_;
    std::vector<std::uint8_t>& values_;
};

// No controllers beside the two legacy channels, and nothing to take out or bring back.
class NoControllers final : public os::ChannelDeviceManager {
public:
    bool RemoveCdRomDevices() override { return true; }
    int ListControllers(os::ControllerKind, std::vector<os::ControllerPorts>& controllers) override {
        controllers.clear();
        return 0;
    }
    bool ReenumerateControllers() override { return true; }
};

const image_maker::Bytes& Image() {
    static const image_maker::Bytes image = image_maker::Noise(kImageSize, 17);
    return image;
}

// Detection and an update of the first unit found, over the ports `makePorts` gives.
template <typename MakePorts>
bool RunUpdate(sim::FakeClock& clock, MakePorts makePorts, std::int32_t& result, int& units) {
    lowlevel::TSerialDriver driver(lowlevel::SerialDriverSeams{
        clock, [&](std::string&) -> std::unique_ptr<os::PortIo> { return makePorts(); },
        [] { return std::make_unique<NoControllers>(); }});
    if (!driver.CreatePortAccess()) return false;
    driver.DetectDrives(true);
    units = driver.DriveCount();
    for (int i = 0; i < units; ++i) {
        const lowlevel::PortDriveRecord* record = driver.DriveAt(i);
        if (record == nullptr || record->info.identity[sizeof record->info.identity - 1] != '\0') {
            std::fprintf(stderr, "port engine: drive record %d is not a terminated text\n", i);
            std::abort();
        }
    }
    driver.SetImage(Image().data(), static_cast<std::uint32_t>(Image().size()));
    const bool done = driver.Update();
    result = driver.ResultCode();
    return done;
}

void WriteSeeds(const std::string& folder) {
    struct Chip {
        const char* name;
        sim::SpiFamily family;
        std::uint8_t maker, device;
    };
    const Chip chips[] = {{"winbond", sim::SpiFamily::Winbond, 0xEF, 0x14},
                          {"macronix", sim::SpiFamily::Macronix, 0xC2, 0x13},
                          {"sst", sim::SpiFamily::SstAai, 0xBF, 0x8E}};
    std::filesystem::create_directories(folder);
    for (const Chip& chip : chips) {
        sim::FakeClock clock;
        sim::PortBus bus(clock);
        sim::DriveConfig drive;
        sim::IdeUnitConfig unit;
        unit.identity = sim::IdentityFromConfig(drive);
        bus.AddChannel(lowlevel::kPrimaryChannel)
            .Attach(0, unit, clock)
            .PlaceSpiFlash(sim::SpiFlashModel(chip.family, chip.maker, chip.device, 256 * 1024));
        std::vector<std::uint8_t> values;
        std::int32_t result = 0;
        int units = 0;
        const bool done = RunUpdate(
            clock, [&] { return std::make_unique<RecordingPorts>(bus, values); }, result, units);
        std::fprintf(stderr, "seed %s: %d unit(s), update %s (code %d), %zu bytes\n", chip.name, units,
                     done ? "done" : "failed", result, values.size());
        std::ofstream out(std::filesystem::path(folder) / (std::string("recorded_") + chip.name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("ZERFIN_PORT_ENGINE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kImageSize / 4) return 0;  // far from enough to give an image back
    sim::FakeClock clock;
    std::int32_t result = 0;
    int units = 0;
    const bool done = RunUpdate(
        clock, [&] { return std::make_unique<HostilePorts>(data, size, clock); }, result, units);
    if (done || result == 0) {
        std::fprintf(stderr, "port engine: an update over registers without a chip ended %s with code %d\n",
                     done ? "done" : "failed", result);
        std::abort();
    }
    return 0;
}
