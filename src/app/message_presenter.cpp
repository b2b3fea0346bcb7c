/*
 * Routes each box through the gate of the run mode, arms the automatic closing with a caption when
 * one is given, puts the main window in as owner when the request names none, and hands the box to
 * the backend. The caption-less overload reuses the box's own caption, so every box shown through
 * it can close by itself.
 */
#include "app/message_presenter.h"

#include <utility>

namespace app {

MessagePresenter::MessagePresenter(ui::Backend& backend, const common::FlashOptions& options, ui::AutoCloser& closer,
                                   ui::Form* owner)
    : backend_(backend), options_(options), closer_(closer), owner_(owner) {}

bool MessagePresenter::ArmAutoClose(const std::string& caption) {
    if (!options_.AutoCloseMessages) return false;
    closer_.Arm(caption);
    return true;
}

void MessagePresenter::DisarmAutoClose() { closer_.Disarm(); }

// A box the gate holds back arms nothing and returns None; an empty closeCaption shows the box
// without arming the closing.
ui::MessageResult MessagePresenter::Show(Gate gate, ui::MessageBoxRequest request, const std::string& closeCaption) {
    if (!common::ShownUnder(gate, options_)) return ui::MessageResult::None;
    if (!closeCaption.empty()) ArmAutoClose(closeCaption);
    if (request.owner == nullptr) request.owner = owner_;
    return backend_.ShowMessage(request);
}

ui::MessageResult MessagePresenter::Show(Gate gate, ui::MessageBoxRequest request) {
    // The caption is copied before the request is moved into the other overload, which takes the
    // request by value.
    const std::string caption = request.caption;
    return Show(gate, std::move(request), caption);
}

}  // namespace app
