// What the program costs over a whole update, start-up to exit code. The packaged program updates
// 1, 4 or 8 simulated drives with a 1, 2 or 4 MiB image (less 64 KiB: the package's image area
// keeps room for its bookkeeping) on the scheduled virtual clock: the drives
// take their modelled time (0.5 ms a command, a 6 s commit, a 4 s reboot) and the update rules'
// pauses run as waits of the clock, so they cost no real time, while everything the program itself
// does (deciphering the images, the rules, the command trace, the transfers and their checks)
// costs real CPU time. That CPU time is the program's own share of the update, set against the
// modelled time the drives and the rules take. Beside it: the commands the drives received and what
// the drives' own work is (the minimum a bare loop replaying the commands would take), the
// deciphering speed, and the command trace's cost per line.
//
//   zerfin_update_bench [--quick | --costs]
//
// --quick: 2 MiB on 1 and 4 drives only; --costs: only the deciphering and the trace (for callgrind).
// Prints one line per configuration and the goals next to the figures. Not a test.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/empty_regions.h"
#include "atapi/command_trace.h"
#include "atapi/rijndael.h"
#include "main/simulated_environment.h"
#include "manifest.h"
#include "packer.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "ui/headless/headless_backend.h"

namespace {

constexpr double kLatencySeconds = 0.0005;
constexpr double kCommitSeconds = 6.0;
constexpr double kRebootSeconds = 4.0;
constexpr const char* kVendor = "KALDORA";
constexpr const char* kProduct = "DVD-RW KD-816S";

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

long PeakMemoryKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Noise with the drive's identification template at 0x2000, as the drive finds its new identity.
std::vector<std::uint8_t> Firmware(std::size_t size) {
    std::vector<std::uint8_t> image(size);
    std::uint32_t state = 7;
    for (auto& byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::uint8_t header[8] = {0x05, 0x80, 0x00, '2', 0x1F, 0x00, 0x00, 0x00};
    std::memcpy(image.data() + 0x2000, header, sizeof header);
    const auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) image[0x2000 + offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    };
    put(8, kVendor, 8);
    put(16, kProduct, 16);
    put(32, "1.06", 4);
    return image;
}

std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

struct Figures {
    std::size_t kib = 0;
    int drives = 0;
    bool ok = false;
    double modelledSeconds = 0;   // the update on the virtual clock
    double driveSeconds = 0;      // the busiest drive's own time: its commands, commit and reboot
    double cpuSeconds = 0;        // the program's (and simulator's) real work
    double wallSeconds = 0;
    std::uint64_t commands = 0;
    std::uint64_t startupCommands = 0;  // before the first WRITE BUFFER
};

Figures RunUpdate(std::size_t kib, int drives, const std::filesystem::path& folder) {
    Figures figures{.kib = kib, .drives = drives};
    auto regions = std::make_unique<app::EmbeddedRegions>();
    app::FillEmptyRegions(*regions);
    pack::Manifest manifest;
    manifest.version = "1.06";
    manifest.title = "Optical Drive Firmware Update";
    manifest.model = "KALDORA DVD-RW KD-816S";
    manifest.options = std::string(30, '0');
    manifest.options[6] = '1';  // AutoStart
    manifest.options[7] = '1';  // ExitAfterUpdate
    manifest.encipher = true;
    manifest.keySeed = 20261212;
    manifest.rules.push_back({.group = 0, .entry = 0, .low = "1.00", .high = "1.05", .vendor = Padded(kVendor, 8),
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
    if (!pack::ApplyManifest(manifest, regions->Config, regions->Executables, error)) {
        std::fprintf(stderr, "  %zu KiB: cannot pack: %s\n", kib, error.c_str());
        return figures;
    }

    sim::Machine machine;
    std::string scenario;
    char latency[32];
    std::snprintf(latency, sizeof latency, "%g", kLatencySeconds * 1000.0);
    for (int d = 0; d < drives; ++d) {
        scenario += std::string("[drive ") + static_cast<char>('E' + d) + "]\nvendor = " + kVendor + "\nproduct = \"" +
                    kProduct + "\"\nrevision = 1.05\nextended_revision = 1.05-A1\nflash_id = C2 E4 00 0E\n" +
                    "flash_size = " + std::to_string(kib <= 2048 ? 2 * 1024 * 1024 : 4 * 1024 * 1024) +
                    "\nlatency_ms = " + latency + "\ncommit_seconds = " + std::to_string(kCommitSeconds) +
                    "\nreboot_seconds = " + std::to_string(kRebootSeconds) + "\naddress = 1:0:" + std::to_string(d) +
                    ":0\n\n";
    }
    sim::ScenarioError scenarioError;
    if (!sim::LoadScenarioText(scenario, "bench.ini", folder.string(), machine, scenarioError)) {
        std::fprintf(stderr, "  scenario: %s\n", scenarioError.Text().c_str());
        return figures;
    }
    machine.clock().SetScheduled();
    simulated::SimulatedEnvironment environment(machine);
    ui::headless::HeadlessBackend backend(machine.clock());

    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::int32_t exitCode = -1;
    try {
        exitCode = app::RunApplication(backend, environment.Environment(), *regions, {"/S", "/LOG"});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "  the run stopped: %s\n", failure.what());
    }
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    figures.cpuSeconds = CpuSeconds() - cpuStart;
    figures.modelledSeconds = machine.clock().Seconds();

    figures.ok = exitCode == 0;
    for (int d = 0; d < drives; ++d) {
        const sim::MtkDrive& drive = *machine.Drive(static_cast<char>('E' + d));
        std::uint64_t commands = 0;
        for (const auto& [opcode, count] : drive.Record().commandsByOpcode) commands += count;
        figures.commands += commands;
        figures.ok = figures.ok && drive.Record().commits == 1;
        figures.driveSeconds = std::max(figures.driveSeconds, static_cast<double>(commands) * kLatencySeconds +
                                                                  drive.Record().commits * (kCommitSeconds + kRebootSeconds));
    }
    // Start-up: the trace lines before the first WRITE BUFFER (opcode 3B) of the run log.
    const std::string log = machine.Files().Text(app::kRunLogFileName);
    const std::size_t firstWrite = log.find("CDB[3B");
    for (std::size_t at = log.find("CDB["); at != std::string::npos && at < firstWrite; at = log.find("CDB[", at + 1))
        ++figures.startupCommands;
    return figures;
}

void DecipherFigures() {
    std::vector<std::uint8_t> data(2 * 1024 * 1024, 0x5A);
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    atapi::CRijndael cipher;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        cipher.SetKey(key, nullptr, 16, 16);
        const auto start = std::chrono::steady_clock::now();
        cipher.DecryptBuffer(data.data(), data.data(), data.size(), atapi::CRijndael::ECB);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("deciphering 2 MiB (AES-128): %.2f ms, best of 5      goal: under 10 ms\n", best * 1000.0);
}

void TraceFigures() {
    atapi::CommandStatus status;
    status.result = 1;
    status.cdb = {0x3B, 0x02, 0x00, 0x01, 0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
    status.elapsed = 0.000731;
    status.transferred = 4096;
    constexpr int kLines = 200'000;
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        status.elapsed += 1e-7;
        bytes += atapi::ComposeTrace(status, atapi::kCommandTraceMarker).size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("command trace: %.0f ns a traced command (%zu bytes)   goal: under 2,000 instructions (callgrind, "
                "docs/performance.md)\n",
                seconds / kLines * 1e9, bytes / kLines);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--costs") == 0) {
        DecipherFigures();
        TraceFigures();
        return 0;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zerfin-update-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::printf("Whole updates on the virtual clock: %.1f ms a command, %.0f s commit, %.0f s reboot\n",
                kLatencySeconds * 1000.0, kCommitSeconds, kRebootSeconds);
    std::printf("%-5s %-6s %-9s %-10s %-10s %-10s %-9s %-8s %-9s %-8s %s\n", "KiB", "drives", "commands", "start-up",
                "modelled", "drives'", "rules+", "CPU", "own", "peak", "ok");
    std::printf("%-5s %-6s %-9s %-10s %-10s %-10s %-9s %-8s %-9s %-8s\n", "", "", "", "commands", "time s", "own s",
                "polls s", "s", "share", "MiB*");
    // In KiB. The package's image area is 4 MiB with its own bookkeeping inside, so the largest
    // image is 4 MiB less 64 KiB.
    const std::vector<std::size_t> sizes =
        quick ? std::vector<std::size_t>{2048} : std::vector<std::size_t>{1024, 2048, 4 * 1024 - 64};
    const std::vector<int> counts = quick ? std::vector<int>{1, 4} : std::vector<int>{1, 4, 8};
    bool allOk = true;
    for (const std::size_t kib : sizes) {
        for (const int drives : counts) {
            const Figures f = RunUpdate(kib, drives, folder);
            allOk = allOk && f.ok;
            const double own = f.modelledSeconds > 0 ? f.cpuSeconds / f.modelledSeconds : 0.0;
            std::printf("%-5zu %-6d %-9llu %-10llu %-10.3f %-10.3f %-9.3f %-8.3f %-8.3f%% %-8.1f %s\n", f.kib, f.drives,
                        static_cast<unsigned long long>(f.commands), static_cast<unsigned long long>(f.startupCommands),
                        f.modelledSeconds, f.driveSeconds, f.modelledSeconds - f.driveSeconds, f.cpuSeconds,
                        own * 100.0, static_cast<double>(PeakMemoryKib()) / 1024.0, f.ok ? "yes" : "NO");
        }
    }
    std::printf("* the process's peak resident size so far (it only grows from line to line)\n");
    std::printf("goals: own share (CPU over modelled time) at most 2 %%; CPU under 5 %% of wall time throughout\n");
    DecipherFigures();
    TraceFigures();
    std::filesystem::remove_all(folder);
    return allOk ? 0 : 1;
}
