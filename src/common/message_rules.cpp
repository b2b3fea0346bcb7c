#include "common/message_rules.h"

#include <utility>

namespace common {

bool ShownUnder(Gate gate, const FlashOptions& options) {
    const bool loud = !options.Silent || options.Unattended;
    switch (gate) {
        case Gate::Always: return true;
        case Gate::Silence: return loud;
        case Gate::WebSilence: return loud || !options.WebSilentMode;
    }
    return true;
}

MessagePresenter::MessagePresenter(ui::Backend& backend, const FlashOptions& options, ui::AutoCloser& closer,
                                   ui::Form* owner)
    : backend_(backend), options_(options), closer_(closer), owner_(owner) {}

bool MessagePresenter::ArmAutoClose(const std::string& caption) {
    if (!options_.AutoCloseMessages) return false;
    closer_.Arm(caption);
    return true;
}

ui::MessageResult MessagePresenter::Show(Gate gate, ui::MessageBoxRequest request, const std::string& closeCaption) {
    if (!ShownUnder(gate, options_)) return ui::MessageResult::None;
    if (!closeCaption.empty()) ArmAutoClose(closeCaption);
    if (request.owner == nullptr) request.owner = owner_;
    return backend_.ShowMessage(request);
}

ui::MessageResult MessagePresenter::Show(Gate gate, ui::MessageBoxRequest request) {
    const std::string caption = request.caption;
    return Show(gate, std::move(request), caption);
}

}  // namespace common
