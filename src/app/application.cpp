#include "app/application.h"

#include <exception>
#include <memory>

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

std::int32_t RunApplication(ui::Backend& backend, const Environment& environment, EmbeddedRegions& regions,
                            std::vector<std::string> arguments) {
    MessagePumpInstalled pump(backend);
    std::unique_ptr<TZerfinMain> window;
    Guarded(backend, [&] {
        window = std::make_unique<TZerfinMain>(backend, environment, regions, std::move(arguments));
        window->FormCreate();
        // A run that start-up already ended (a refusal, a silent run's end) shows no main window
        // after its last message: there is nothing left in it for anybody to do.
        if (window->ShowMainForm() && window->GetWindowState() != ui::WindowState::Minimized && !backend.Terminated())
            window->Show();
    });
    if (!window) return kNoWindowExitCode;
    // An exception that escapes an event is shown, and the run ends with the exit code reached.
    Guarded(backend, [&] { backend.Run(); });
    window->FormDestroy();
    return window->ErrorLevel;
}

}  // namespace app
