#pragma once
// TRebootOrvo: the restart notice of the second OEM's editions (1 and 9). It has no "later"
// button and no border icons: the only way out is the restart.

#include "common/os_info.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TRebootOrvo final : public ui::Form {
public:
    TRebootOrvo(ui::Backend& backend, ui::Form* owner, const common::SystemAccess& system);

    ui::Label Label1;
    ui::Image Image1;
    ui::Label Label2;
    ui::Button cmdRebootOrvoNow;

    void SetTexts(int language);

    void FormShow();
    void cmdRebootOrvoNowClick();

private:
    common::SystemAccess system_;
};

}  // namespace dialogs
