#pragma once
// TfrmRestart: the restart question of editions 3, 5 and 11, in English only. "Restart"
// restarts the system and leaves the form open; "Later" closes it.

#include "common/os_info.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TfrmRestart final : public ui::Form {
public:
    TfrmRestart(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system);

    ui::Image Image1;
    ui::Label Label1;
    ui::Button cmdRebootLater;
    ui::Button cmdRebootNow;

    void FormShow();
    void cmdRebootNowClick();

private:
    common::SystemAccess system_;
};

}  // namespace dialogs
