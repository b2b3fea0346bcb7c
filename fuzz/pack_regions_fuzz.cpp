// The packer's reading of an executable it is given: finding the configuration block with the
// executable area behind it, the kernel-driver area and the port-I/O kit area by their KEY texts,
// and the --dump of what they carry. The executable is a packaged one (a small enciphered image,
// a rule, a kernel driver) behind a 512-byte header; the fuzz input changes it.
//
// Input: byte 0 cuts that many 4 KiB pages off the file's end. Then patches: a selector byte (low
// three bits: 0 the block in front of the image area, 1 the head of the image area, 2 the
// executable area, 3 the kernel-driver area, 4 the port-I/O kit area, 5 to 7 anywhere in the
// file), a big-endian 32-bit offset taken modulo that part's size, a length byte and the bytes,
// cut at the part's end.
//
// Oracles: every region found lies wholly inside the file with its KEY texts where they belong,
// the executable area after the block's image area; the dump leaves the file's bytes as they were.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_block.h"
#include "common/driver_area.h"
#include "common/empty_regions.h"
#include "common/port_io_kit_area.h"
#include "drivers.h"
#include "packer.h"
#include "port_kit.h"

namespace {

constexpr std::size_t kHeader = 512;
constexpr std::size_t kConfigAt = kHeader;
constexpr std::size_t kExecutablesAt = kConfigAt + offsetof(common::EmbeddedRegions, Executables);
constexpr std::size_t kDriversAt = kConfigAt + sizeof(common::EmbeddedRegions);
constexpr std::size_t kKitAt = kDriversAt + sizeof(common::DriverArea);
constexpr std::size_t kFileSize = kKitAt + sizeof(common::PortIoKitArea) + 256;
constexpr std::size_t kBlockHeader = offsetof(common::ConfigBlock, ImageArea);

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "packer regions: %s\n", what);
    std::abort();
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The packaged executable every input starts from.
std::vector<std::uint8_t> PackagedFile() {
    std::vector<std::uint8_t> file(kFileSize, 0);
    file[0] = 'M';
    file[1] = 'Z';
    const auto folder = std::filesystem::temp_directory_path() / ("zerfin-pack-regions-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::uint8_t> image(3000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 5));
    WriteFile(folder / "image.bin", image);
    WriteFile(folder / "driver.sys", std::vector<std::uint8_t>(700, 0x4D));

    pack::Manifest manifest;
    manifest.version = "1.06";
    manifest.title = "Firmware Update";
    manifest.model = "ZR-2000";
    manifest.encipher = true;
    manifest.keySeed = 20261212;
    manifest.rules.push_back({.group = 0, .entry = 0, .low = "1.00", .high = "1.05", .vendor = "ZERFIN  ",
                              .product = "DVD-RW ZR-2000  ", .extra = ""});
    manifest.slots.push_back({.slot = 1, .imagePath = (folder / "image.bin").string(), .newRevision = "1.06"});
    manifest.kernelDriverNt = (folder / "driver.sys").string();
    std::string error;
    auto& block = common::ConfigBlockAt({file.data() + kConfigAt, sizeof(common::ConfigBlock)});
    auto& area = common::ExecutableAreaAt({file.data() + kExecutablesAt, sizeof(common::ExecutableArea)});
    auto& drivers = common::DriverAreaAt({file.data() + kDriversAt, sizeof(common::DriverArea)});
    auto& kit = common::PortIoKitAreaAt({file.data() + kKitAt, sizeof(common::PortIoKitArea)});
    common::FillEmptyPortIoKitArea(kit);
    if (!pack::ApplyManifest(manifest, block, area, error) || !pack::ApplyDrivers(manifest, drivers, error)) {
        std::fprintf(stderr, "packer regions: the packaged file cannot be made: %s\n", error.c_str());
        std::abort();
    }
    std::filesystem::remove_all(folder);
    return file;
}

struct Part {
    std::size_t at;
    std::size_t size;
};

Part PartOf(std::uint8_t selector, std::size_t fileSize) {
    switch (selector & 0x07) {
        case 0: return {kConfigAt, kBlockHeader};
        case 1: return {kConfigAt + kBlockHeader, 64 * 1024};
        case 2: return {kExecutablesAt, sizeof(common::ExecutableArea)};
        case 3: return {kDriversAt, sizeof(common::DriverArea)};
        case 4: return {kKitAt, sizeof(common::PortIoKitArea)};
        default: return {0, fileSize};
    }
}

bool KeyAt(const std::vector<std::uint8_t>& file, std::size_t at, std::string_view key) {
    return at + key.size() <= file.size() && std::memcmp(file.data() + at, key.data(), key.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> pristine = PackagedFile();
    static std::vector<std::uint8_t> file = pristine;
    std::vector<Part> patched;

    std::size_t at = 0;
    const std::size_t cut = size > 0 ? std::min<std::size_t>(std::size_t{data[at++]} * 4096, file.size()) : 0;
    file.resize(file.size() - cut);
    while (at + 6 <= size) {
        const std::uint8_t selector = data[at];
        const std::uint32_t offset = std::uint32_t{data[at + 1]} << 24 | std::uint32_t{data[at + 2]} << 16 |
                                     std::uint32_t{data[at + 3]} << 8 | data[at + 4];
        std::size_t length = data[at + 5];
        at += 6;
        const Part part = PartOf(selector, file.size());
        if (part.at >= file.size() || part.size == 0) {
            at += length;
            continue;
        }
        const std::size_t from = part.at + offset % part.size;
        length = std::min({length, size - std::min(at, size), part.at + part.size - from, file.size() - std::min(from, file.size())});
        if (from < file.size() && length != 0) {
            std::memcpy(file.data() + from, data + at, length);
            patched.push_back({from, length});
        }
        at += length;
    }

    if (const auto regions = pack::FindRegions(file)) {
        const std::size_t config = regions->config;
        const std::size_t executables = regions->executables;
        if (executables < config + sizeof(common::ConfigBlock) || executables + sizeof(common::ExecutableArea) > file.size())
            Fault("regions that do not lie one after the other inside the file");
        if (!KeyAt(file, config + offsetof(common::ConfigBlock, ConstraintsKey), common::kConstraintsKey) ||
            !KeyAt(file, config + offsetof(common::ConfigBlock, OptionKey), common::kOptionKey))
            Fault("a configuration block without its keys");
        static std::vector<std::uint8_t> before;
        before.assign(file.begin() + static_cast<std::ptrdiff_t>(config),
                      file.begin() + static_cast<std::ptrdiff_t>(executables + sizeof(common::ExecutableArea)));
        const auto& block = common::ConfigBlockAt({file.data() + config, sizeof(common::ConfigBlock)});
        const auto& area = common::ExecutableAreaAt({file.data() + executables, sizeof(common::ExecutableArea)});
        const std::string dump = pack::DumpRegions(block, area);
        if (dump.empty() || !std::equal(before.begin(), before.end(), file.begin() + static_cast<std::ptrdiff_t>(config)))
            Fault("the dump changed the regions it shows");
    }
    if (const auto drivers = pack::FindDriverArea(file)) {
        if (*drivers + sizeof(common::DriverArea) > file.size() || !KeyAt(file, *drivers, common::kDriverAreaKey))
            Fault("a kernel-driver area outside the file or without its key");
        const std::string dump = pack::DumpDrivers(common::DriverAreaAt({file.data() + *drivers, sizeof(common::DriverArea)}));
        if (dump.empty()) Fault("an empty dump of the kernel-driver area");
    }
    if (const auto kit = pack::FindPortKitArea(file)) {
        if (*kit + sizeof(common::PortIoKitArea) > file.size()) Fault("a port-I/O kit area outside the file");
        const std::string dump = pack::DumpPortKit(common::PortIoKitAreaAt({file.data() + *kit, sizeof(common::PortIoKitArea)}));
        if (dump.empty()) Fault("an empty dump of the port-I/O kit area");
    }

    // Back to the packaged file for the next input.
    file.resize(pristine.size());
    std::copy(pristine.end() - static_cast<std::ptrdiff_t>(cut), pristine.end(), file.end() - static_cast<std::ptrdiff_t>(cut));
    for (const Part& part : patched) {
        std::copy_n(pristine.begin() + static_cast<std::ptrdiff_t>(part.at), part.size, file.begin() + static_cast<std::ptrdiff_t>(part.at));
    }
    return 0;
}
