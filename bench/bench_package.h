#pragma once
// The package and the machine of the whole-update benchmarks, and their measures: one drive model (revisions 1.00 to
// 1.05 accepted), one enciphered image of revision 1.06 updating every drive in update-all mode
// ("/S", AutoStart, ExitAfterUpdate), and N drives of that model at revision 1.05.

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/empty_regions.h"
#include "manifest.h"
#include "packer.h"
#include "sim/machine.h"
#include "synthetic_firmware.h"

namespace bench {

// The image sizes (KiB) and drive counts both whole-update benchmarks run. The package's image
// area is 4 MiB with its own bookkeeping inside, so the largest image is 4 MiB less 64 KiB.
struct Grid {
    std::vector<std::size_t> sizes;
    std::vector<int> counts;
};
inline Grid BenchGrid(bool quick) {
    if (quick) return {{2048}, {1, 4}};
    return {{1024, 2048, 4 * 1024 - 64}, {1, 4, 8}};
}

// Process CPU time (user and system), seconds.
inline double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The process's peak resident size so far, KiB.
inline long PeakMemoryKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline constexpr const char* kVendor = "KALDORA";
inline constexpr const char* kProduct = "DVD-RW KD-816S";

// Noise with the drive's identification template at 0x2000, as the drive finds its new identity.
inline std::vector<std::uint8_t> Firmware(std::size_t size) {
    return image_maker::FirmwareImage(size, {.vendor = kVendor, .product = kProduct, .revision = "1.06"}, 7);
}

inline std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Packs the package with a `kib` KiB image into `regions`; false (and a message) when it cannot.
// The rule accepts revisions 1.00 to `highRevision`: with "1.06" a drive already on the new revision
// matches as the same revision instead of having its whole flash compared with the image.
inline bool PackPackage(std::size_t kib, const std::filesystem::path& folder, common::EmbeddedRegions& regions,
                        const char* highRevision = "1.05") {
    common::FillEmptyRegions(regions);
    pack::Manifest manifest;
    manifest.version = "1.06";
    manifest.title = "Optical Drive Firmware Update";
    manifest.model = "KALDORA DVD-RW KD-816S";
    manifest.options = std::string(30, '0');
    manifest.options[6] = '1';  // AutoStart
    manifest.options[7] = '1';  // ExitAfterUpdate
    manifest.encipher = true;
    manifest.keySeed = 20261212;
    manifest.rules.push_back({.group = 0, .entry = 0, .low = "1.00", .high = highRevision, .vendor = Padded(kVendor, 8),
                              .product = Padded(kProduct, 16), .extra = ""});
    const std::filesystem::path imagePath = folder / "firmware.bin";
    const std::vector<std::uint8_t> image = Firmware(kib * 1024);
    std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
    pack::SlotEntry slot;
    slot.slot = 1;
    slot.imagePath = imagePath.string();
    slot.slotKind = 'B';
    slot.newRevision = "1.06";
    slot.slotBlockSeed = 816;
    manifest.slots.push_back(slot);
    std::string error;
    if (pack::ApplyManifest(manifest, regions.Config, regions.Executables, error)) return true;
    std::fprintf(stderr, "  %zu KiB: cannot pack: %s\n", kib, error.c_str());
    return false;
}

// `drives` drives E:, F:, ... of the package's model at revision 1.05, with the drive timing given.
inline std::string Scenario(int drives, std::size_t kib, double latencyMs, double commitSeconds, double rebootSeconds) {
    std::string scenario;
    char timing[160];
    std::snprintf(timing, sizeof timing, "latency_ms = %g\ncommit_seconds = %g\nreboot_seconds = %g\n", latencyMs,
                  commitSeconds, rebootSeconds);
    for (int d = 0; d < drives; ++d) {
        scenario += std::string("[drive ") + static_cast<char>('E' + d) + "]\nvendor = " + kVendor + "\nproduct = \"" +
                    kProduct + "\"\nrevision = 1.05\nextended_revision = 1.05-A1\nflash_id = C2 E4 00 0E\n" +
                    "flash_size = " + std::to_string(kib <= 2048 ? 2 * 1024 * 1024 : 4 * 1024 * 1024) + "\n" + timing +
                    "address = 1:0:" + std::to_string(d) + ":0\n\n";
    }
    return scenario;
}

// Reads that leave a drive as it was, by opcode (and the DF family's second byte).
inline bool IsRead(const std::array<std::uint8_t, 12>& cdb) {
    static const std::set<std::uint8_t> kReads = {0x00, 0x03, 0x12, 0x3C, 0x46, 0x4A, 0x51, 0x5A};
    if (kReads.contains(cdb[0])) return true;
    if (cdb[0] == 0xDF) return cdb[1] == 0x83 || cdb[1] == 0x11 || cdb[1] == 0x89 || cdb[1] == 0x03;
    return cdb[0] == 0xF3 && cdb[1] == 0x0E;
}

// The start-up's commands, from the drives' own records: every command before the first one that
// changes any drive (the preparation or the transfer). The minimum counts each drive's different
// commands among them once: every question asked once, repeats only of commands the drive failed
// (which the program must ask again: its readiness polls, its identity tries).
struct StartupCount {
    std::uint64_t sent = 0;
    std::uint64_t minimum = 0;
};

inline StartupCount CountStartup(sim::Machine& machine, int drives) {
    std::vector<std::vector<sim::ReceivedCommand>> records;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    for (int d = 0; d < drives; ++d) {
        records.push_back(machine.Drive(static_cast<char>('E' + d))->Record().commands);
        for (const sim::ReceivedCommand& command : records.back()) {
            if (IsRead(command.cdb)) continue;
            end = std::min(end, command.order);
            break;
        }
    }
    StartupCount count;
    for (const auto& commands : records) {
        std::set<std::array<std::uint8_t, 12>> answered;
        for (const sim::ReceivedCommand& command : commands) {
            if (command.order >= end) break;
            ++count.sent;
            if (!command.good) {
                ++count.minimum;
            } else if (answered.insert(command.cdb).second) {
                ++count.minimum;
            }
        }
    }
    return count;
}

}  // namespace bench
