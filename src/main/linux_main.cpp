// Entry point of zerfin for Linux: the updater's whole run, start-up to exit code, on the real
// machine. The configuration block and the images stand in the program's own data, where
// zerfin-pack fills them as it fills zerfin.exe. Windows and boxes are printed on the terminal and
// answered from it; with "/S" the run shows nothing that waits, and with no terminal every box
// gets its default answer. The process exit code arrives mod 256; the run log's END line ("/LOG")
// carries the full value.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "main/embedded_regions.h"
#include "main/linux_environment.h"
#include "os/clock.h"
#include "os/posix/login_manager.h"
#include "ui/console/console_backend.h"
#include "ui/console/terminal_input.h"

int main(int argc, char** argv) {
    try {
        std::string loginFailure;
        const std::unique_ptr<os::posix::LoginManager> login = os::posix::ConnectLoginManager(loginFailure);
        linuxhost::LinuxEnvironment environment(linuxhost::MachineRoots{}, login.get());
        const std::unique_ptr<ui::console::TerminalInput> input = ui::console::StandardInput();
        ui::console::ConsoleBackend backend(os::SystemClock(), std::cout, *input);
        linuxhost::UpdateInhibitor inhibitor(backend, login.get(), loginFailure);
        return app::RunApplication(backend, environment.Environment(), g_EmbeddedRegions,
                                   std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::cerr << "zerfin: the run stopped: " << failure.what() << "\n";
    } catch (...) {
        std::cerr << "zerfin: the run stopped\n";
    }
    return app::kNoWindowExitCode;
}
