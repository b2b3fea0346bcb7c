// Entry point of zerfin for Linux: the updater's whole run, start-up to exit code, on the real
// machine. The configuration block and the images stand in the program's own data, where
// zerfin-pack fills them as it fills zerfin.exe. Windows and boxes are printed on the terminal and
// answered from it; with "/S" or with no terminal every box gets its default answer. The process
// exit code arrives mod 256; the run log's END line ("/LOG") carries the full value.
#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/long_options.h"
#include "main/embedded_regions.h"
#include "main/linux_environment.h"
#include "os/clock.h"
#include "os/posix/login_manager.h"
#include "ui/console/console_backend.h"
#include "ui/console/terminal_input.h"

namespace {

// "/S" in any case, as the command line reads it.
bool SilentSwitch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.size() == 2 && argument[0] == '/' && std::toupper(static_cast<unsigned char>(argument[1])) == 'S';
    });
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        if (const std::optional<int> ended =
                app::TakeLongOptions(arguments, "zerfin", g_EmbeddedRegions.Config, std::cout, std::cerr))
            return *ended;
        std::string loginFailure;
        const std::unique_ptr<os::posix::LoginManager> login = os::posix::ConnectLoginManager(loginFailure);
        linuxhost::LinuxEnvironment environment(linuxhost::MachineRoots{}, login.get());
        // A silent run asks nobody, even from a terminal: what it shows takes its default answer.
        std::istringstream nothing;
        ui::console::StreamInput silent(nothing, false);
        const std::unique_ptr<ui::console::TerminalInput> terminal = ui::console::StandardInput();
        ui::console::TerminalInput* input = SilentSwitch(arguments) ? &silent : terminal.get();
        ui::console::ConsoleBackend backend(os::SystemClock(), std::cout, *input);
        linuxhost::UpdateInhibitor inhibitor(login.get(), loginFailure);
        common::Environment runEnvironment = environment.Environment();
        runEnvironment.updateGuard = &inhibitor;
        runEnvironment.printText = [](const std::string& text) { std::cout << text << std::flush; };
        app::Application application(backend, runEnvironment, g_EmbeddedRegions, arguments);
        inhibitor.LogTo(application.Context().Log());
        return application.Run();
    } catch (const std::exception& failure) {
        std::cerr << "zerfin: the run stopped: " << failure.what() << "\n";
    } catch (...) {
        std::cerr << "zerfin: the run stopped\n";
    }
    return app::kNoWindowExitCode;
}
