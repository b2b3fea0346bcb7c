#pragma once
// The shape TMostUpdate and TNoProperDrive share: an icon, one bold wrapping label and an OK
// button; the caption is "Firmware Updater" in English, the main window's title in Traditional
// Chinese and "ファームウェア　アップデータ" in Japanese. OK closes; nothing is answered.

#include <string>

#include "common/texts.h"
#include "ui/control.h"
#include "ui/form.h"

namespace dialogs {

class NoticeForm : public ui::Form {
public:
    ui::Image Image1;
    ui::Label Label1;
    ui::Button cmdOK;

    void SetTexts(int language);

    void FormShow();

protected:
    NoticeForm(ui::Backend& backend, std::string className, std::string name, ui::Form* owner, common::TextId text);

private:
    common::TextId text_;
};

// "This DVD drive does not need update." (editions 1 and 11).
class TMostUpdate final : public NoticeForm {
public:
    TMostUpdate(ui::Backend& backend, ui::Form* owner);
};

// "No supported drive detected." (no-match report of editions 1, 9 and 11).
class TNoProperDrive final : public NoticeForm {
public:
    TNoProperDrive(ui::Backend& backend, ui::Form* owner);
};

}  // namespace dialogs
