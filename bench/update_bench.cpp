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
//   zerfin_update_bench [--quick | --costs] [--ask-drives]
//
// --quick: 2 MiB on 1 and 4 drives only; --costs: only the deciphering and the trace (for callgrind);
// --ask-drives: every read goes to the drive (no answers kept for the run), for comparison.
// Prints one line per configuration and the goals next to the figures. Not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "atapi/command_trace.h"
#include "bench_package.h"
#include "cipher/rijndael.h"
#include "main/simulated_environment.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "ui/headless/headless_backend.h"

namespace {

constexpr double kLatencySeconds = 0.0005;
constexpr double kCommitSeconds = 6.0;
constexpr double kRebootSeconds = 4.0;

struct Figures {
    std::size_t kib = 0;
    int drives = 0;
    bool ok = false;
    double modelledSeconds = 0;   // the update on the virtual clock
    double driveSeconds = 0;      // the busiest drive's own time: its commands, commit and reboot
    double cpuSeconds = 0;        // the program's (and simulator's) real work
    double wallSeconds = 0;
    std::uint64_t commands = 0;
    std::uint64_t startupCommands = 0;  // before the first command that changes a drive
    std::uint64_t startupMinimum = 0;   // the different commands among them
};

// Off with --ask-drives: every read goes to the drive, as before the answers were kept.
bool keepDriveAnswers = true;

Figures RunUpdate(std::size_t kib, int drives, const std::filesystem::path& folder) {
    Figures figures{.kib = kib, .drives = drives};
    auto regions = std::make_unique<common::EmbeddedRegions>();
    if (!bench::PackPackage(kib, folder, *regions)) return figures;

    sim::Machine machine;
    const std::string scenario = bench::Scenario(drives, kib, kLatencySeconds * 1000.0, kCommitSeconds, kRebootSeconds);
    sim::ScenarioError scenarioError;
    if (!sim::LoadScenarioText(scenario, "bench.ini", folder.string(), machine, scenarioError)) {
        std::fprintf(stderr, "  scenario: %s\n", scenarioError.Text().c_str());
        return figures;
    }
    machine.clock().SetScheduled();
    simulated::SimulatedEnvironment environment(machine);
    ui::headless::HeadlessBackend backend(machine.clock());

    const double cpuStart = bench::CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::int32_t exitCode = -1;
    try {
        common::Environment runEnvironment = environment.Environment();
        runEnvironment.keepDriveAnswers = keepDriveAnswers;
        exitCode = app::RunApplication(backend, runEnvironment, *regions, {"/S", "/LOG"}, bootflash::HandOffToBootTime);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "  the run stopped: %s\n", failure.what());
    }
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    figures.cpuSeconds = bench::CpuSeconds() - cpuStart;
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
    const bench::StartupCount startup = bench::CountStartup(machine, drives);
    figures.startupCommands = startup.sent;
    figures.startupMinimum = startup.minimum;
    return figures;
}

void DecipherFigures() {
    std::vector<std::uint8_t> data(2 * 1024 * 1024, 0x5A);
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    cipher::CRijndael cipher;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        cipher.SetKey(key, nullptr, 16, 16);
        const auto start = std::chrono::steady_clock::now();
        cipher.DecryptBuffer(data.data(), data.data(), data.size(), cipher::CRijndael::ECB);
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
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--ask-drives") == 0) keepDriveAnswers = false;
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
    std::printf("%-5s %-6s %-9s %-14s %-10s %-10s %-9s %-8s %-9s %-8s %s\n", "KiB", "drives", "commands", "start-up",
                "modelled", "drives'", "rules+", "CPU", "own", "peak", "ok");
    std::printf("%-5s %-6s %-9s %-14s %-10s %-10s %-9s %-8s %-9s %-8s\n", "", "", "", "sent / min", "time s", "own s",
                "polls s", "s", "share", "MiB*");
    const auto [sizes, counts] = bench::BenchGrid(quick);
    bool allOk = true;
    for (const std::size_t kib : sizes) {
        for (const int drives : counts) {
            const Figures f = RunUpdate(kib, drives, folder);
            allOk = allOk && f.ok;
            const double own = f.modelledSeconds > 0 ? f.cpuSeconds / f.modelledSeconds : 0.0;
            char startup[32];
            std::snprintf(startup, sizeof startup, "%llu / %llu", static_cast<unsigned long long>(f.startupCommands),
                          static_cast<unsigned long long>(f.startupMinimum));
            std::printf("%-5zu %-6d %-9llu %-14s %-10.3f %-10.3f %-9.3f %-8.3f %-8.3f%% %-8.1f %s\n", f.kib, f.drives,
                        static_cast<unsigned long long>(f.commands), startup,
                        f.modelledSeconds, f.driveSeconds, f.modelledSeconds - f.driveSeconds, f.cpuSeconds,
                        own * 100.0, static_cast<double>(bench::PeakMemoryKib()) / 1024.0, f.ok ? "yes" : "NO");
        }
    }
    std::printf("* the process's peak resident size so far (it only grows from line to line)\n");
    std::printf("goals: own share (CPU over modelled time) at most 2 %%; CPU under 5 %% of wall time throughout\n");
    DecipherFigures();
    TraceFigures();
    std::filesystem::remove_all(folder);
    return allOk ? 0 : 1;
}
