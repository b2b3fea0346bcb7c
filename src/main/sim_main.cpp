// zerfin-sim: the updater's whole run, start-up to exit code, on a simulated machine instead of
// Windows. The machine comes from the scenario file named by ZERFIN_SCENARIO (docs/simulator.md);
// the command line is the product's; the exit code is the process's. When ZERFIN_SIM_REPORT
// names a file, the final state of every simulated drive and the full exit code are written
// there (a process exit code arrives mod 256).
//
// The run log "log.txt" of the simulated machine is the real one of the current directory, appended
// to as the run goes, so runs add to it as they would on Windows.
//
// The run's threads take turns on the machine's modelled clock: the same scenario makes the same run
// and the same run log every time, and the log's times are modelled ones.
//
// Natively, windows and message boxes are printed on the terminal and answered from it (with no
// terminal, every box gets its default answer). The Windows build shows them as real windows;
// its waits also take real time (ZERFIN_SIM_PACE times the simulated time, 1 by default, 0 for
// none), so that the windows can be watched and driven. The status line and the progress of an
// update are printed as they change.
//
// ZERFIN_SIM_REALTIME (in either build) gives the program the real clock and drives that take their
// time for real: "1" for the default drive time, or figures such as "fixed-us=500 mbps=16.7
// commit-s=6 reboot-s=4" (real_time_machine.h, realtime_drives.h). The run is then not repeatable,
// and ZERFIN_SIM_PACE does not apply.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/long_options.h"
#include "app/zerfin_main.h"
#include "bootflash/boot_hand_off.h"
#include "common/run_log.h"
#include "lowlevel/device_manager_service.h"
#include "lowlevel/nt_port_access.h"
#include "main/appending_run_log.h"
#include "main/real_time_machine.h"
#include "main/realtime_drives.h"
#include "main/sim_regions.h"
#include "main/simulated_environment.h"
#include "sim/scenario.h"
#include "ui/form.h"
#include "ui/timer.h"
#if defined(_WIN32)
#include <windows.h>

#include "main/paced_clock.h"
#include "main/responsiveness_probe.h"
#include "main/win32_entry.h"
#include "os/win32/system_library.h"
#include "ui/win32/win32_backend.h"
#else
#include "ui/console/console_backend.h"
#include "ui/console/terminal_input.h"
#endif

namespace {

constexpr int kHarnessFailure = 125;  // the simulation itself could not run

// Prints the main window's status line and progress when they change (every second of the
// simulated clock at most; the moving dots do not count as a change).
class ProgressMonitor final : public ui::Form {
public:
    ProgressMonitor(ui::Backend& backend, std::ostream& out)
        : ui::Form(backend, "TSimMonitor", "SimMonitor"), timer_(*this, "tmrMonitor", 1000, true), out_(out) {
        timer_.OnTimer = [this] { Tick(); };
    }

    // The run whose main window is watched.
    void Watch(const app::Application& application) { application_ = &application; }

    void Tick() {
        const app::TZerfinMain* window = application_ != nullptr ? application_->Window() : nullptr;
        if (window == nullptr) return;
        std::string message = window->lblMsg.Caption();
        while (!message.empty() && (message.back() == '.' || message.back() == ' ')) message.pop_back();
        const std::string percent = window->lblPercent.Caption();
        const int tens = std::atoi(percent.c_str()) / 10;
        if (message != message_ || tens != tens_) {
            message_ = message;
            tens_ = tens;
            quietTicks_ = 0;
            // A percentage without a status text says nothing (the bar of a window not yet shown).
            if (message.empty()) return;
            out_ << "  [" << (percent.size() < 5 ? std::string(5 - percent.size(), ' ') : "") << percent << "] "
                 << message << "\n";
            out_.flush();
            return;
        }
        // Only boxes and dialogs can be answered here: a main window that waits for its user
        // would wait for ever, and this timer would keep the simulated clock running.
        if (window->Visible() && !window->Update().Running() && ++quietTicks_ >= kQuietTicks) {
            out_ << "  (the main window waits for its user; zerfin-sim runs automatic packages and /S)\n";
            timer_.SetEnabled(false);
        }
    }

private:
    ui::Timer timer_;
    std::ostream& out_;
    const app::Application* application_ = nullptr;
    static constexpr int kQuietTicks = 600;
    std::string message_;
    int tens_ = -1;
    int quietTicks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Before anything can load a library: no library is ever taken from the program's folder.
    os::win32::RestrictLibrarySearch();
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<int> ended =
            app::TakeLongOptions(arguments, "zerfin-sim", g_SimRegions.Config, std::cout, std::cerr))
        return *ended;
    const char* scenario = std::getenv("ZERFIN_SCENARIO");
    if (scenario == nullptr || *scenario == '\0') {
        std::cerr << "zerfin-sim: set ZERFIN_SCENARIO to a scenario file (see docs/simulator.md)\n";
        return kHarnessFailure;
    }
    sim::Machine machine;
    sim::ScenarioError error;
    if (!sim::LoadScenario(scenario, machine, error)) {
        std::cerr << "zerfin-sim: " << error.Text() << "\n";
        return kHarnessFailure;
    }
    // ZERFIN_SIM_REALTIME: drives that take real time, the program on the real clock.
    std::unique_ptr<simulated::RealTimeMachine> realTime;
    if (const char* setting = std::getenv("ZERFIN_SIM_REALTIME");
        setting != nullptr && *setting != '\0' && std::string_view(setting) != "0") {
        simulated::DriveTime time;
        std::string problem;
        if (!simulated::ReadDriveTime(setting, time, problem)) {
            std::cerr << "zerfin-sim: ZERFIN_SIM_REALTIME: " << problem << "\n";
            return kHarnessFailure;
        }
        realTime = std::make_unique<simulated::RealTimeMachine>(machine, time);
    }
#if defined(_WIN32)
    // Real windows wait in the system's message loop, outside the modelled clock's turns: the clock
    // runs free there, paced to real time (unless the program has the real clock).
    std::optional<simulated::PacedClock> paced;
    if (!realTime) {
        const char* pace = std::getenv("ZERFIN_SIM_PACE");
        paced.emplace(machine.clock(), pace != nullptr && *pace != '\0' ? std::atof(pace) : 1.0);
    }
    simulated::SimulatedEnvironment environment(machine, paced ? &*paced : &os::SystemClock());
    ui::win32::Win32Backend backend(GetModuleHandleW(nullptr));
#else
    if (!realTime) machine.clock().SetScheduled();
    os::Clock& clock = realTime ? os::SystemClock() : static_cast<os::Clock&>(machine.clock());
    simulated::SimulatedEnvironment environment(machine, &clock);
    const std::unique_ptr<ui::console::TerminalInput> input = ui::console::StandardInput();
    ui::console::ConsoleBackend backend(clock, std::cout, *input);
    // A restart or shutdown the simulated system accepts ends the session under the program, as
    // Windows ends every program once it has closed its windows: the run stops where it is.
    machine.systemState().sessionEnds = [&backend](std::uint32_t) {
        std::cout << "--- the simulated machine goes down: the session ends\n";
        std::cout.flush();
        backend.EndSession();
    };
#endif
    simulated::AppendingRunLogFiles files(machine.Files(), common::kRunLogFileName, common::kRunLogFileName);
    environment.UseFiles(files);
    if (realTime) environment.UseStorage(realTime->Storage());

    std::int32_t exitCode = kHarnessFailure;
    try {
        ProgressMonitor monitor(backend, std::cout);
        // The device manager of the simulated machine's device tree.
        lowlevel::DeviceManagerService deviceManager(
            lowlevel::DevMgrEnvironment{machine.Files(), machine.System(), machine.Libraries(), machine.deviceTree(),
                                        machine.Storage(), machine.Registry(), nullptr},
            machine.clock());
        common::Environment runEnvironment = environment.Environment();
        if (realTime) realTime->DatesInto(runEnvironment);
        runEnvironment.deviceManager = &deviceManager;
        // The port-I/O kit on the simulated machine, reaching its port bus.
        lowlevel::NtPortAccess portAccess({machine.System(), machine.Registry(), machine.Files(), machine.Services(),
                                           machine.portIoLibrary()});
        runEnvironment.portAccess = &portAccess;
#if defined(_WIN32)
        // ZERFIN_SIM_RESPONSIVENESS=1: the benchmark of the user-interface thread's responsiveness.
        std::unique_ptr<simulated::ResponsivenessProbe> probe;
        if (const char* measure = std::getenv("ZERFIN_SIM_RESPONSIVENESS"); measure != nullptr && *measure == '1') {
            probe = std::make_unique<simulated::ResponsivenessProbe>(backend);
            std::cout << "responsiveness: measuring" << std::endl;  // the start of the late messages' times
        }
#endif
        // The report goes to the real machine's files, where the caller reads it.
        runEnvironment.reportFiles = &os::SystemFiles();
#if !defined(_WIN32)
        runEnvironment.printText = [](const std::string& text) { std::cout << text << std::flush; };
#endif
        app::Application application(backend, runEnvironment, g_SimRegions, arguments, bootflash::HandOffToBootTime);
        monitor.Watch(application);
#if defined(_WIN32)
        entry::InstallPowerBroadcastRule(backend, application);
#endif
        exitCode = application.Run();
#if defined(_WIN32)
        if (probe) {
            probe->Stop();
            std::cout << "responsiveness: " << probe->Messages() << " messages, largest delay "
                      << probe->LargestDelayMs() << " ms\n";
            for (const simulated::ResponsivenessProbe::Late& late : probe->LateMessages())
                std::cout << "responsiveness: late: sent at " << late.sentSeconds << " s, ran " << late.delayMs
                          << " ms later\n";
        }
#endif
    } catch (const std::exception& failure) {
        std::cerr << "zerfin-sim: the run stopped: " << failure.what() << "\n";
        return kHarnessFailure;
    }

    machine.SetExitCode(static_cast<std::uint32_t>(exitCode));
    if (const char* report = std::getenv("ZERFIN_SIM_REPORT"); report != nullptr && *report != '\0') {
        if (!machine.WriteReport(report)) std::cerr << "zerfin-sim: cannot write the report " << report << "\n";
    }
    return exitCode;
}
