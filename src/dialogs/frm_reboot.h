#pragma once
// TReboot: asks the user to restart the computer after a successful update (editions 0, 6, 7, 8
// and 10). "Now" restarts the system and leaves the form open (the system is going down);
// "Later" closes it. In runs that close their messages by themselves the completion hides both
// buttons and the automatic closing ends the form.

#include "common/os_info.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TReboot final : public ui::Form {
public:
    TReboot(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system);

    ui::Label Label1;
    ui::Image Image1;
    ui::Label Label2;
    ui::Button cmdRebootLater;
    ui::Button cmdRebootNow;

    // 1 Traditional Chinese, 2 Japanese, anything else English.
    void SetTexts(int language);

    void FormShow();
    void cmdRebootNowClick();

private:
    common::SystemAccess system_;
};

}  // namespace dialogs
