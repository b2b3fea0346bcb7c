#pragma once
// TInvalidUser: the start-up's "not an administrator" notice (editions 1, 9, 11, and Japanese
// runs). The Traditional Chinese text fits in one label; the second one is hidden then.

#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class TInvalidUser final : public ui::Form {
public:
    TInvalidUser(ui::Backend& backend, ui::Form* owner);

    ui::Label Label1;
    ui::Label Label2;
    ui::Image Image1;
    ui::Button cmdOK;

    void SetTexts(int language);

    void FormShow();
};

}  // namespace dialogs
