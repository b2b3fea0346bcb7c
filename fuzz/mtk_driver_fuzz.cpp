// The kernel-driver back-end against a driver whose every answer comes from the fuzz input: the
// driver's installation and opening, the scan of the eight IDE positions, the selection of the
// first present one and a flash sequence (write, or dump) with the chip identification, the
// keep area, erasing, programming and the read-back of every byte, and the restore steps.
//
// Input: byte 0 chooses the run (bit 0 the 9x family, bit 1 a dump instead of a write, bit 2
// a keep area whose start and length follow as big-endian 32-bit numbers). Then, in the order
// the program asks: for opening a device one byte (bit 0: it fails); for an MS-DOS device name
// one byte (bit 0: defined) and, when defined, a length byte and the target text; for each
// device-control request a status byte (bit 0: the request fails; else bit 1: it is done with
// nothing reported or written) and, for a request done otherwise, the big-endian 32-bit count
// the driver reports (0 and 0xFFFFFFFF included), and twice a big-endian 16-bit length and that
// many bytes: the output buffer's bytes, then those of the caller's buffer that the block read
// fills. Once the input is used up every device is missing and every request fails.
//
// Oracle: no chip stands behind this driver and the input is far shorter than the image whose
// every byte is read back, so a write sequence must never end with result 0.
//
// Seeds: with ZERFIN_MTK_DRIVER_SEEDS set to a folder, the target first records the answers of
// the simulated driver to a write on a page-write chip and to a dump, cut to a few KiB, then
// fuzzes as usual.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lowlevel/mtk_driver.h"
#include "sim/device_tree.h"
#include "sim/kernel_driver.h"
#include "sim/machine.h"

namespace {

constexpr std::size_t kImageSize = 64 * 1024;
constexpr std::size_t kSeedLength = 6144;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorFileNotFound = 2;

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[offset_++]; }
    std::uint32_t Number(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
        return value;
    }
    // Up to `length` bytes into `out`, the rest of a counted field skipped.
    void Fill(std::span<std::uint8_t> out) {
        const std::size_t length = Number(2);
        const std::size_t taken = std::min({length, out.size(), size_ - std::min(offset_, size_)});
        if (taken != 0) std::copy_n(data_ + offset_, taken, out.begin());
        offset_ += length;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

class ScriptedHandle final : public os::DeviceHandle {
public:
    explicit ScriptedHandle(Script& script) : script_(script) {}

    bool Control(std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t> output, std::uint32_t& returned,
                 std::uint32_t& error, std::span<std::uint8_t> destination, std::size_t) override {
        const std::uint8_t status = script_.Empty() ? 1 : script_.Byte();
        if ((status & 1) != 0) {
            error = kErrorGenFailure;
            return false;
        }
        if ((status & 2) != 0) {  // done, nothing reported and nothing written
            returned = 0;
            return true;
        }
        returned = script_.Number(4);
        script_.Fill(output);
        script_.Fill(destination);
        return true;
    }

private:
    Script& script_;
};

class ScriptedChannel final : public os::DeviceChannel {
public:
    explicit ScriptedChannel(Script& script) : script_(script) {}

    std::unique_ptr<os::DeviceHandle> Open(const std::string&, const os::DeviceOpenMode&, std::uint32_t& error) override {
        if (script_.Empty() || (script_.Byte() & 1) != 0) {
            error = kErrorFileNotFound;
            return nullptr;
        }
        return std::make_unique<ScriptedHandle>(script_);
    }
    bool QueryDosDevice(const std::string&, std::string& target) override {
        if ((script_.Byte() & 1) == 0) return false;
        target.assign(script_.Byte(), '\0');
        for (char& c : target) c = static_cast<char>(script_.Byte());
        return true;
    }

private:
    Script& script_;
};

// The simulated driver's answers, written down in the order and form ScriptedChannel reads them.
class RecordingChannel final : public os::DeviceChannel {
    class Handle final : public os::DeviceHandle {
    public:
        Handle(std::unique_ptr<os::DeviceHandle> inner, RecordingChannel& channel) : inner_(std::move(inner)), channel_(channel) {}
        bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                     std::uint32_t& returned, std::uint32_t& error, std::span<std::uint8_t> destination,
                     std::size_t destinationOffset) override {
            const bool done = inner_->Control(code, input, output, returned, error, destination, destinationOffset);
            const auto zero = [](std::span<const std::uint8_t> data) {
                return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
            };
            const bool empty = done && zero(output) && zero(destination);
            channel_.Put(!done ? 1 : empty ? 2 : 0, 1);
            if (!done || empty) return done;
            channel_.Put(channel_.reportedCount.value_or(returned), 4);
            channel_.PutBytes(output);
            channel_.PutBytes(destination);
            return true;
        }

    private:
        std::unique_ptr<os::DeviceHandle> inner_;
        RecordingChannel& channel_;
    };

public:
    explicit RecordingChannel(os::DeviceChannel& inner) : inner_(inner) {}

    std::unique_ptr<os::DeviceHandle> Open(const std::string& path, const os::DeviceOpenMode& mode, std::uint32_t& error) override {
        auto handle = inner_.Open(path, mode, error);
        Put(handle ? 0 : 1, 1);
        return handle ? std::make_unique<Handle>(std::move(handle), *this) : nullptr;
    }
    bool QueryDosDevice(const std::string& name, std::string& target) override {
        const bool defined = inner_.QueryDosDevice(name, target);
        Put(defined ? 1 : 0, 1);
        if (defined) {
            Put(static_cast<std::uint8_t>(std::min<std::size_t>(target.size(), 255)), 1);
            for (std::size_t i = 0; i < std::min<std::size_t>(target.size(), 255); ++i) Put(static_cast<std::uint8_t>(target[i]), 1);
        }
        return defined;
    }

    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> reportedCount;  // written instead of each count the driver reported

private:
    void Put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The bytes up to the last one that is not zero: the fuzzed program gets zeros for the rest.
    void PutBytes(std::span<const std::uint8_t> data) {
        std::size_t length = data.size();
        while (length > 0 && data[length - 1] == 0) --length;
        Put(static_cast<std::uint32_t>(length), 2);
        bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    }

    os::DeviceChannel& inner_;
};

const std::vector<std::uint8_t>& DriverFile() {
    static const std::vector<std::uint8_t> file(4096, 0x4D);
    return file;
}

struct Run {
    bool nt = true;
    bool write = true;
    bool keepArea = false;
    std::uint32_t keepStart = 0;
    std::uint32_t keepLength = 0;
};

// Initialisation, the first present position (or position 0) and one flash sequence over
// `devices`; the sequence's result code.
std::uint8_t RunSequence(sim::Machine& machine, os::DeviceChannel& devices, const Run& run, std::vector<std::uint8_t>& image) {
    sim::DeclareDeviceInstallLibraries(machine.libraryState());
    sim::DeviceTree tree(machine.libraryState());
    tree.Add({.instanceId = "IDE\\CDROM0", .classGuid = "{4D36E965-E325-11CE-BFC1-08002BE10318}", .enumerator = "IDE",
              .interfaceClass = "{53F56308-B6BF-11D0-94F2-00A0C91EFB8B}", .interfacePath = "\\\\?\\ide#cdrom0"});
    lowlevel::MtkDriver driver({.clock = machine.clock(),
                                .files = machine.Files(),
                                .system = machine.System(),
                                .services = machine.Services(),
                                .devices = devices,
                                .installer = tree,
                                .libraries = machine.Libraries(),
                                .ntFamily = run.nt,
                                .ntDriverImage = DriverFile(),
                                .vxdDriverImage = DriverFile(),
                                .diagnostics = {},
                                .log = {}});
    driver.Initialize();
    int position = 0;
    for (int p = 0; p < lowlevel::kIdePositions; ++p) {
        if (driver.IsPresent(p)) {
            position = p;
            break;
        }
    }
    if (driver.PresentCount() > 0 && driver.NthPresentDrive(0) != driver.DriveAt(position)) {
        std::fprintf(stderr, "kernel driver: the first present drive is not the first present position\n");
        std::abort();
    }
    driver.SelectPosition(position);
    atapi::_MTKFLASH_PARAMETER parameter;
    parameter.image = image.data();
    parameter.length = static_cast<std::uint32_t>(image.size());
    parameter.write = run.write;
    parameter.dumpFileName = "C:\\dump.bin";
    parameter.keepArea = run.keepArea;
    parameter.keepStart = run.keepStart;
    parameter.keepLength = run.keepLength;
    driver.SetFlashParameter(parameter);
    driver.SetResultCode(0);
    driver.RunFlashSequence();
    return driver.ResultCode();
}

void WriteSeeds(const std::string& folder) {
    struct Seed {
        const char* name;
        bool write;
        std::optional<std::uint32_t> count;
    };
    const Seed seeds[] = {{"recorded_write", true, std::nullopt},
                          {"recorded_dump", false, std::nullopt},
                          {"counts_zero", true, 0u},
                          {"counts_all_ones", true, 0xFFFFFFFFu}};
    std::filesystem::create_directories(folder);
    for (const Seed& s : seeds) {
        sim::Machine machine;
        sim::KernelDriver simulated(machine.Services(), machine.clock());
        sim::IdePositionConfig position;
        position.present = true;
        position.identity = sim::IdentityFromConfig(sim::DriveConfig{});
        position.chip = {.maker = 0xDA, .device = 0x45, .eraseAll = false, .size = 256 * 1024};
        simulated.SetPosition(0, position);
        RecordingChannel recording(simulated);
        recording.reportedCount = s.count;
        std::vector<std::uint8_t> image(1024, 0x5A);
        const std::uint8_t result = RunSequence(machine, recording, {.write = s.write}, image);
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(s.write ? 0 : 2)};
        seed.insert(seed.end(), recording.bytes.begin(),
                    recording.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(recording.bytes.size(), kSeedLength)));
        std::fprintf(stderr, "seed %s: result %d, %zu of %zu bytes\n", s.name, result, seed.size(), recording.bytes.size() + 1);
        std::ofstream(std::filesystem::path(folder) / s.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("ZERFIN_MTK_DRIVER_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kImageSize / 4) return 0;  // far from enough to read back an image
    Script script(data, size);
    Run run;
    const std::uint8_t choice = script.Byte();
    run.nt = (choice & 0x01) == 0;
    run.write = (choice & 0x02) == 0;
    run.keepArea = (choice & 0x04) != 0;
    if (run.keepArea) {
        run.keepStart = script.Number(4);
        run.keepLength = script.Number(4);
    }
    sim::Machine machine;
    ScriptedChannel devices(script);
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 31 + 7 + (i >> 8)) & 0xFF);
    const std::uint8_t result = RunSequence(machine, devices, run, image);
    if (run.write && result == lowlevel::kMtkOk) {
        std::fprintf(stderr, "kernel driver: a write without a chip ended with result 0\n");
        std::abort();
    }
    return 0;
}
