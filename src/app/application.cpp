#include "app/application.h"

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "app/run_report_json.h"
#include "app/run_switches.h"
#include "app/zerfin_main.h"
#include "atapi/hi_timer.h"

namespace app {

using common::EmbeddedRegions;
using common::Environment;

namespace {

// The application's exception box: the message (ending in a full stop), titled with the
// application, error icon.
void ShowException(ui::Backend& backend, std::string message) {
    if (!message.empty() && message.back() != '.') message += '.';
    backend.ShowMessage({.text = message, .caption = kApplicationTitle, .buttons = ui::MessageButtons::Ok,
                         .icon = ui::MessageIcon::Error, .topmost = false, .owner = nullptr});
}

template <typename Action>
bool Guarded(ui::Backend& backend, Action action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        ShowException(backend, error.what());
    } catch (...) {
        ShowException(backend, std::string());
    }
    return false;
}

// Waits of the drive layers keep this thread's windows alive while they sleep.
class MessagePumpInstalled {
public:
    explicit MessagePumpInstalled(ui::Backend& backend) {
        atapi::SetMessagePump([&backend] { backend.ProcessMessages(); });
    }
    ~MessagePumpInstalled() { atapi::SetMessagePump({}); }
    MessagePumpInstalled(const MessagePumpInstalled&) = delete;
    MessagePumpInstalled& operator=(const MessagePumpInstalled&) = delete;
};

}  // namespace

Application::Application(ui::Backend& backend, const Environment& environment, EmbeddedRegions& regions,
                         std::vector<std::string> arguments, bootflash::HandOff handOff)
    : backend_(backend),
      regions_(regions),
      arguments_(std::move(arguments)),
      context_(backend, environment, std::move(handOff)),
      reportArguments_(arguments_) {
    RunSwitches switches;
    TakeRunSwitches(arguments_, switches);
    reportPath_ = switches.reportPath;
}

// reset() lets go of the pointer before the window is destroyed: whatever asks for the window
// while it goes (a power broadcast to its still open system window) finds none.
Application::~Application() { window_.reset(); }

std::int32_t Application::Run() {
    MessagePumpInstalled pump(backend_);
    bool started = false;
    Guarded(backend_, [&] {
        window_ = std::make_unique<TZerfinMain>(backend_, context_, regions_, std::move(arguments_));
        // With the window in place, so that the process entries reach it while the start-up runs.
        window_->Start();
        started = true;
        window_->FormCreate();
        // A run that start-up already ended (a refusal, a silent run's end) shows no main window
        // after its last message: there is nothing left in it for anybody to do.
        if (window_->ShowMainForm() && window_->GetWindowState() != ui::WindowState::Minimized &&
            !backend_.Terminated())
            window_->Show();
    });
    if (!started) {
        window_.reset();
        WriteReport(kNoWindowExitCode);
        return kNoWindowExitCode;
    }
    // An exception that escapes an event is shown, and the run ends with the exit code reached.
    Guarded(backend_, [&] { backend_.Run(); });
    window_->FormDestroy();
    WriteReport(context_.ExitCode());
    return context_.ExitCode();
}

void Application::WriteReport(std::int32_t exitCode) {
    if (!reportPath_) return;
    const std::string document = RunReportDocument(context_.Report(), {.block = regions_.Config,
                                                                       .blockDecoded = context_.Report().BlockDecoded(),
                                                                       .options = context_.Options(),
                                                                       .osInfo = context_.OsInfo(),
                                                                       .system = context_.Env().system,
                                                                       .exitCode = exitCode,
                                                                       .arguments = reportArguments_});
    os::Files& files = context_.Env().reportFiles != nullptr ? *context_.Env().reportFiles : context_.Env().files;
    os::WriteRefusal why = os::WriteRefusal::None;
    if (!WriteRunReport(files, *reportPath_, document, why))
        std::cerr << "zerfin: " << *reportPath_ << " " << os::WriteRefusalText(why) << "; the report is not written\n";
}

std::int32_t RunApplication(ui::Backend& backend, const Environment& environment, EmbeddedRegions& regions,
                            std::vector<std::string> arguments, bootflash::HandOff handOff) {
    return Application(backend, environment, regions, std::move(arguments), std::move(handOff)).Run();
}

}  // namespace app
