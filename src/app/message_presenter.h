#pragma once
// How the program's messages reach the user: a box is shown when its gate lets it through in the
// run mode (common/message_rules.h); before a box or form whose caption is given is shown, and
// when the run closes its messages by itself, the automatic closing is armed with that caption.

#include <string>

#include "common/flash_options.h"
#include "common/message_rules.h"
#include "ui/auto_close.h"
#include "ui/backend.h"

namespace app {

using common::Gate;

class MessagePresenter {
public:
    MessagePresenter(ui::Backend& backend, const common::FlashOptions& options, ui::AutoCloser& closer,
                     ui::Form* owner);

    // Arms the automatic closing with `caption` when the run closes its messages by itself.
    // True when it was armed.
    bool ArmAutoClose(const std::string& caption);
    // Stops an armed automatic closing before it closes anything.
    void DisarmAutoClose();

    // Shows the box when the gate lets it through, arming the automatic closing with
    // `closeCaption` first (none when empty). None when the box was not shown.
    ui::MessageResult Show(Gate gate, ui::MessageBoxRequest request, const std::string& closeCaption);

    // The common case: the box's own caption arms the closing.
    ui::MessageResult Show(Gate gate, ui::MessageBoxRequest request);

private:
    ui::Backend& backend_;
    const common::FlashOptions& options_;
    ui::AutoCloser& closer_;
    ui::Form* owner_;
};

}  // namespace app
