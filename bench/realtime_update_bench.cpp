// A whole update against drives that take their time for real. The packaged program runs start-up
// to exit code ("/S /LOG") on the real clock against 1, 4 or 8 simulated drives, each of which
// sleeps every command's modelled drive time for real: a fixed time a command, the data phase at a
// transfer rate, and a commit followed by the drive's reboot (main/realtime_drives.h, the same drives
// zerfin-sim has with ZERFIN_SIM_REALTIME). Then a bare loop replays, on a fresh
// machine, the very commands each drive received (data included), one thread a drive, with the same
// drive time and nothing else around them.
//
// The package is the sample a vendor would make (data/manifests/sample.ini: automatic start, exit
// after the update, the post-write check, the revision check, the disc and tray check, rule 1.00 to
// 1.05, new revision 1.06) with a synthetic image of the size measured, and the same package with a
// rule that accepts 1.06 as well ("accept").
//
// What a user feels, per run:
// - program / bare: wall time of the program and of the bare loop; the ratio sets the program against
//   the bare loop plus the pauses the update rules require (the worker's start wait, the pause after
//   the transfer and the completion's pause: the rules', not the program's to save).
// - N / 1: the wall time of N drives over that of one drive with the same package and image.
// - own: all wall time in which no drive worked on a command; every wait of the program counts (its
//   readiness polls, its pauses, its message loop waiting), and its share of the wall time.
// - UI max: a thread posts a task to the user-interface thread every 50 ms for the whole run; the
//   largest delay with which one ran is how long the window was ever kept from its messages.
//
//   zerfin_realtime_update_bench [--quick] [--package sample|accept|both] [--fixed-us N] [--mbps N]
//                                [--commit-s N] [--reboot-s N]
//
// Defaults: 500 us a command, 16.7 MB/s, a 6 s commit and a 4 s reboot, both packages, 2 MiB and 4 MiB
// (less 64 KiB: the image area keeps room for its bookkeeping) on 1, 4 and 8 drives. The commit and
// the reboot are slept within the commit command (the drive answers it once it has restarted), in
// both runs. --quick: 2 MiB on 1 and 4 drives. Not a test: it prints figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/application.h"
#include "atapi/wait_timings.h"
#include "bench_package.h"
#include "main/realtime_drives.h"
#include "main/responsiveness_probe.h"
#include "main/simulated_environment.h"
#include "manifest.h"
#include "packer.h"
#include "sim/machine.h"
#include "sim/scenario.h"
#include "ui/headless/headless_backend.h"

namespace {

using Steady = std::chrono::steady_clock;

// Intervals of real time: when some drive worked, when some thread of the program waited.
// The thread that makes the timeline is the run's user-interface thread: what it spends on drive
// commands and on waits is what the window waits for.
class Timeline {
public:
    Timeline() : start_(Steady::now()), window_(std::this_thread::get_id()) {}
    double Now() const { return At(Steady::now()); }
    double At(Steady::time_point moment) const { return std::chrono::duration<double>(moment - start_).count(); }
    void Busy(double from, double to) {
        Add(busy_, from, to);
        if (std::this_thread::get_id() != window_) return;
        std::lock_guard lock(mutex_);
        windowDriveSeconds_ += to - from;
        ++windowCommands_;
    }
    void Waiting(double from, double to) { Add(waiting_, from, to); }
    // The readiness wait's pause after a busy answer (sense 6, or 2/04): the rules ask for it, so it
    // counts with the rules' pauses, never more than the pause itself. Per drive; the drives run
    // side by side, so the run's share is the largest.
    void BusyPause(const std::string& drive, double seconds) {
        std::lock_guard lock(mutex_);
        busyPauses_[drive] += std::min(seconds, atapi::kBusyPauseMilliseconds / 1000.0);
    }
    double LargestBusyPauses() {
        std::lock_guard lock(mutex_);
        double largest = 0;
        for (const auto& entry : busyPauses_) largest = std::max(largest, entry.second);
        return largest;
    }
    // Drive commands sent from the user-interface thread, and the seconds they took.
    std::uint64_t WindowCommands() {
        std::lock_guard lock(mutex_);
        return windowCommands_;
    }
    double WindowDriveSeconds() {
        std::lock_guard lock(mutex_);
        return windowDriveSeconds_;
    }

    // Seconds within [0, end) covered by the busy intervals, and by waits outside them.
    std::pair<double, double> Split(double end) {
        std::lock_guard lock(mutex_);
        std::vector<std::tuple<double, int, int>> events;  // time, kind (0 busy, 1 waiting), +1 or -1
        for (const auto& [from, to] : busy_) {
            events.emplace_back(from, 0, +1);
            events.emplace_back(to, 0, -1);
        }
        for (const auto& [from, to] : waiting_) {
            events.emplace_back(from, 1, +1);
            events.emplace_back(to, 1, -1);
        }
        std::sort(events.begin(), events.end());
        int busy = 0;
        int waiting = 0;
        double last = 0;
        double busySeconds = 0;
        double waitSeconds = 0;
        for (const auto& [at, kind, step] : events) {
            const double until = std::min(at, end);
            if (until > last) {
                if (busy > 0) busySeconds += until - last;
                else if (waiting > 0) waitSeconds += until - last;
                last = until;
            }
            (kind == 0 ? busy : waiting) += step;
        }
        return {busySeconds, waitSeconds};
    }

private:
    void Add(std::vector<std::pair<double, double>>& list, double from, double to) {
        std::lock_guard lock(mutex_);
        list.emplace_back(from, to);
    }
    Steady::time_point start_;
    std::thread::id window_;
    std::uint64_t windowCommands_ = 0;
    double windowDriveSeconds_ = 0;
    std::map<std::string, double> busyPauses_;
    std::mutex mutex_;
    std::vector<std::pair<double, double>> busy_;
    std::vector<std::pair<double, double>> waiting_;
};

// One command as a drive received it, for the replay.
struct Recorded {
    os::PassThroughRequest request;
    std::vector<std::uint8_t> dataOut;
};

struct Recording {
    std::mutex mutex;
    std::map<std::string, std::vector<Recorded>> byDrive;
};

// What the real-time drives did: when a drive worked (on the timeline), and every command each
// received, data included (for the replay; no recording when null).
class BenchWatcher final : public simulated::DriveWatcher {
public:
    BenchWatcher(Timeline& timeline, Recording* recording) : timeline_(timeline), recording_(recording) {}
    void Sending(const std::string& drive, const os::PassThroughRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            const auto busy = busySince_.find(drive);
            if (busy != busySince_.end()) {
                timeline_.BusyPause(drive, timeline_.Now() - busy->second);
                busySince_.erase(busy);
            }
        }
        if (recording_ == nullptr) return;
        Recorded recorded{.request = request, .dataOut = {}};
        recorded.request.buffer = nullptr;
        if (request.direction == os::DataDirection::DataOut && request.buffer != nullptr)
            recorded.dataOut.assign(request.buffer, request.buffer + request.length);
        std::lock_guard lock(recording_->mutex);
        recording_->byDrive[drive].push_back(std::move(recorded));
    }
    void Worked(TimePoint begin, TimePoint end) override { timeline_.Busy(timeline_.At(begin), timeline_.At(end)); }
    void Answered(const std::string& drive, const os::PassThroughRequest& request,
                  const os::PassThroughResult& result) override {
        if (request.cdb[0] != 0x00 || !Busy(result)) return;
        std::lock_guard lock(mutex_);
        busySince_[drive] = timeline_.Now();
    }

private:
    // TEST UNIT READY's answer of a drive that is not ready yet: UNIT ATTENTION, or NOT READY
    // with LOGICAL UNIT NOT READY.
    static bool Busy(const os::PassThroughResult& result) {
        if (!result.callSucceeded || result.scsiStatus != 2) return false;
        const std::uint8_t key = result.sense[2] & 0x0F;
        return key == 6 || (key == 2 && result.sense[12] == 0x04);
    }

    Timeline& timeline_;
    Recording* recording_;
    std::mutex mutex_;
    std::map<std::string, double> busySince_;  // drives whose last answer was busy, and since when
};

// The real clock, noting when the program's threads wait on it.
class WatchedClock final : public os::Clock {
public:
    explicit WatchedClock(Timeline& timeline) : clock_(os::SystemClock()), timeline_(timeline) {}
    bool Frequency(std::int64_t& perSecond) override { return clock_.Frequency(perSecond); }
    bool Counter(std::int64_t& count) override { return clock_.Counter(count); }
    std::uint32_t TickCount() override { return clock_.TickCount(); }
    void Sleep(std::uint32_t milliseconds) override {
        const double from = timeline_.Now();
        clock_.Sleep(milliseconds);
        timeline_.Waiting(from, timeline_.Now());
    }
    void Notify() override { clock_.Notify(); }
    std::uint64_t Notifications() override { return clock_.Notifications(); }
    bool WaitForNotification(std::uint64_t seen, std::uint32_t milliseconds) override {
        const double from = timeline_.Now();
        const bool notified = clock_.WaitForNotification(seen, milliseconds);
        timeline_.Waiting(from, timeline_.Now());
        return notified;
    }

private:
    os::Clock& clock_;
    Timeline& timeline_;
};

struct Figures {
    bool ok = false;
    double uiLargestDelayMs = 0;
    double uiLargestAt = 0;
    std::uint64_t uiMessages = 0;
    double wall = 0;
    double cpu = 0;
    double drivesBusy = 0;
    double waits = 0;
    std::uint64_t commands = 0;
    std::uint64_t windowCommands = 0;
    double windowDriveSeconds = 0;
    double busyPauses = 0;  // the readiness waits' pauses the rules ask for
    double bareWall = 0;
    double bareCpu = 0;
};

bool LoadMachine(sim::Machine& machine, int drives, std::size_t kib, const std::filesystem::path& folder) {
    // The simulated drives answer at once; their time is slept by the real-time devices.
    sim::ScenarioError error;
    if (sim::LoadScenarioText(bench::Scenario(drives, kib, 0, 0, 0), "bench.ini", folder.string(), machine, error))
        return true;
    std::fprintf(stderr, "  scenario: %s\n", error.Text().c_str());
    return false;
}

// The sample package with a `kib` KiB image; with `acceptNew` its rule reaches 1.06 too.
bool PackSample(std::size_t kib, bool acceptNew, const std::filesystem::path& folder, common::EmbeddedRegions& regions) {
    common::FillEmptyRegions(regions);
    pack::Manifest manifest;
    std::string error;
    if (!pack::ReadManifest(ZERFIN_SAMPLE_MANIFEST, manifest, error) || manifest.slots.empty()) {
        std::fprintf(stderr, "  the sample manifest: %s\n", error.c_str());
        return false;
    }
    const std::filesystem::path imagePath = folder / "firmware.bin";
    const std::vector<std::uint8_t> image = bench::Firmware(kib * 1024);
    std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<std::streamsize>(image.size()));
    manifest.slots.front().imagePath = imagePath.string();
    if (acceptNew)
        for (pack::RuleEntry& rule : manifest.rules) rule.high = manifest.slots.front().newRevision;
    if (pack::ApplyManifest(manifest, regions.Config, regions.Executables, error)) return true;
    std::fprintf(stderr, "  %zu KiB: cannot pack: %s\n", kib, error.c_str());
    return false;
}

Figures RunProgram(std::size_t kib, int drives, bool acceptNew, const simulated::DriveTime& time,
                   const std::filesystem::path& folder, Recording& recording) {
    Figures figures;
    auto regions = std::make_unique<common::EmbeddedRegions>();
    sim::Machine machine;
    if (!PackSample(kib, acceptNew, folder, *regions) || !LoadMachine(machine, drives, kib, folder)) return figures;

    Timeline timeline;
    WatchedClock clock(timeline);
    BenchWatcher watcher(timeline, &recording);
    simulated::RealTimeStorage storage(machine.Storage(), time, &watcher);
    simulated::SimulatedEnvironment simulated(machine, &clock);
    ui::headless::HeadlessBackend backend(clock);
    common::Environment base = simulated.Environment();
    common::Environment environment{.clock = base.clock, .files = base.files, .system = base.system,
                                    .registry = base.registry, .libraries = base.libraries, .storage = storage,
                                    .aspi = base.aspi, .collation = base.collation, .localDateTime = base.localDateTime,
                                    .bringFirstCopyForward = base.bringFirstCopyForward,
                                    .updateGuard = base.updateGuard,
                                    .services = base.services, .devices = base.devices, .installer = base.installer};

    const double cpuStart = bench::CpuSeconds();
    std::int32_t exitCode = -1;
    simulated::ResponsivenessProbe probe(backend);
    try {
        exitCode = app::RunApplication(backend, environment, *regions, {"/S", "/LOG"}, bootflash::HandOffToBootTime);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "  the run stopped: %s\n", failure.what());
    }
    figures.wall = timeline.Now();
    probe.Stop();
    figures.uiLargestDelayMs = probe.LargestDelayMs();
    figures.uiLargestAt = probe.LargestDelayAtSeconds();
    figures.uiMessages = probe.Messages();
    figures.cpu = bench::CpuSeconds() - cpuStart;
    std::tie(figures.drivesBusy, figures.waits) = timeline.Split(figures.wall);
    figures.busyPauses = timeline.LargestBusyPauses();
    figures.windowCommands = timeline.WindowCommands();
    figures.windowDriveSeconds = timeline.WindowDriveSeconds();
    figures.ok = exitCode == 0;
    if (!figures.ok) std::fprintf(stderr, "  exit code %d\n", exitCode);
    for (int d = 0; d < drives; ++d) {
        const sim::DriveRecord record = machine.Drive(static_cast<char>('E' + d))->Record();
        figures.ok = figures.ok && record.commits == 1;
        for (const auto& [opcode, count] : record.commandsByOpcode) figures.commands += count;
    }
    return figures;
}

// The same commands with the same data, one thread a drive, on a fresh machine.
void RunBareLoop(std::size_t kib, int drives, const simulated::DriveTime& time, const std::filesystem::path& folder,
                 Recording& recording, Figures& figures) {
    sim::Machine machine;
    if (!LoadMachine(machine, drives, kib, folder)) return;
    Timeline timeline;
    BenchWatcher watcher(timeline, nullptr);
    simulated::RealTimeStorage storage(machine.Storage(), time, &watcher);
    const double cpuStart = bench::CpuSeconds();
    std::vector<std::thread> threads;
    for (auto& drive : recording.byDrive) {
        const auto& name = drive.first;
        auto& commands = drive.second;
        threads.emplace_back([&storage, &name, &commands] {
            std::uint32_t error = 0;
            const std::unique_ptr<os::ScsiDevice> device = storage.Open(name, error);
            if (!device) return;
            std::vector<std::uint8_t> buffer(64 * 1024);
            for (Recorded& recorded : commands) {
                os::PassThroughRequest request = recorded.request;
                if (request.direction == os::DataDirection::DataOut && !recorded.dataOut.empty()) {
                    std::copy(recorded.dataOut.begin(), recorded.dataOut.end(), buffer.begin());
                    request.buffer = buffer.data();
                } else if (request.direction == os::DataDirection::DataIn && request.length != 0) {
                    request.buffer = buffer.data();
                }
                device->PassThrough(request);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    figures.bareWall = timeline.Now();
    figures.bareCpu = bench::CpuSeconds() - cpuStart;
}

double Option(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atof(argv[i + 1]);
    return fallback;
}

const char* Text(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--quick") == 0;
    simulated::DriveTime time;
    time.fixedSeconds = Option(argc, argv, "--fixed-us", 500) / 1e6;
    time.bytesPerSecond = Option(argc, argv, "--mbps", 16.7) * 1e6;
    time.commitSeconds = Option(argc, argv, "--commit-s", 6);
    time.rebootSeconds = Option(argc, argv, "--reboot-s", 4);
    std::string packages = Text(argc, argv, "--package", "both");
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--accept-new") == 0) packages = "accept";  // the earlier spelling
    std::vector<bool> acceptNew;
    if (packages != "accept") acceptNew.push_back(false);
    if (packages != "sample") acceptNew.push_back(true);
    // The pauses the update rules ask for on this path: the worker's start wait, its pause after the
    // transfer, and the completion's pause before it reports.
    constexpr double kCompletionPauseSeconds = 1.0;
    const double pauses = atapi::kStartWaitSeconds + atapi::kAfterTransferSeconds + kCompletionPauseSeconds;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zerfin-realtime-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::printf("Whole updates on real time: %.0f us a command, %.1f MB/s, commit %.1f s, reboot %.1f s; "
                "the rules' pauses %.1f s\n",
                time.fixedSeconds * 1e6, time.bytesPerSecond / 1e6, time.commitSeconds, time.rebootSeconds, pauses);
    std::printf("%-7s %-5s %-6s %-8s %-8s %-8s %-7s %-6s %-8s %-8s %-7s %-8s %-6s %-6s %-5s %-6s %-7s %-6s %s\n", "package", "KiB",
                "drives", "commands", "program", "bare", "ratio", "N / 1", "drives", "own", "own", "of it", "UI", "UI max", "UI", "UI", "CPU/",
                "peak", "ok");
    std::printf("%-7s %-5s %-6s %-8s %-8s %-8s %-7s %-6s %-8s %-8s %-7s %-8s %-6s %-6s %-5s %-6s %-7s %-6s\n", "", "",
                "", "", "wall s", "wall s", "*", "", "busy s", "s", "share", "waits s", "max ms", "at s", "cmds", "cmd s",
                "wall", "MiB");
    const std::vector<std::size_t> sizes = quick ? std::vector<std::size_t>{2048} : std::vector<std::size_t>{2048, 4 * 1024 - 64};
    const std::vector<int> counts = quick ? std::vector<int>{1, 4} : std::vector<int>{1, 4, 8};
    bool allOk = true;
    for (const bool accept : acceptNew) {
        for (const std::size_t kib : sizes) {
            double oneDrive = 0;
            for (const int drives : counts) {
                Recording recording;
                Figures f = RunProgram(kib, drives, accept, time, folder, recording);
                const long peak = bench::PeakMemoryKib();
                RunBareLoop(kib, drives, time, folder, recording, f);
                allOk = allOk && f.ok;
                if (drives == 1) oneDrive = f.wall;
                const double own = f.wall - f.drivesBusy;
                std::printf("%-7s %-5zu %-6d %-8llu %-8.3f %-8.3f %-7.3f %-6.2f %-8.3f %-8.3f %-6.2f%% %-8.3f %-6.0f "
                            "%-6.2f %-5llu %-6.3f %-6.2f%% %-6.1f %s\n",
                            accept ? "accept" : "sample", kib, drives, static_cast<unsigned long long>(f.commands), f.wall,
                            f.bareWall, f.bareWall > 0 ? f.wall / (f.bareWall + pauses + f.busyPauses) : 0.0,
                            oneDrive > 0 ? f.wall / oneDrive : 0.0, f.drivesBusy, own,
                            f.wall > 0 ? own / f.wall * 100.0 : 0.0, f.waits, f.uiLargestDelayMs, f.uiLargestAt,
                            static_cast<unsigned long long>(f.windowCommands), f.windowDriveSeconds,
                            f.wall > 0 ? f.cpu / f.wall * 100.0 : 0.0, static_cast<double>(peak) / 1024.0,
                            f.ok ? "yes" : "NO");
                std::fflush(stdout);
            }
        }
    }
    std::printf("* ratio: program wall time over the bare loop plus the rules' pauses (goal: at most 1.02); the rules'\n"
                "  pauses: the fixed ones above and the readiness wait's 300 ms after a drive answered busy\n"
                "N / 1: over one drive with the same package and image (goal: at most 1.1)\n"
                "own: wall time with no drive working on a command, every wait of the program included;\n"
                "of it waits: the part spent waiting on the program's clock (pauses, polls, the message loop)\n"
                "UI max: the largest delay of a task posted to the user-interface thread every 50 ms (goal: 100 ms);\n"
                "  at s: when that task was posted, seconds into the run\n"
                "UI cmds, cmd s: drive commands sent from the user-interface thread, and the seconds they took\n"
                "peak: the process's peak resident size so far, the recording for the replay included\n");
    std::filesystem::remove_all(folder);
    return allOk ? 0 : 1;
}
