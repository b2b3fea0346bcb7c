// The main window's part in the wizard edition: its first paint hands the screen to the wizard.
#include "app/frm_main_vantor.h"
#include "app/zerfin_main.h"
#include "common/editions.h"

namespace app {

using common::EditionOf;

void TZerfinMain::FormPaint() {
    if (!EditionOf(options_.Edition).wizard || wizard_ || Terminating()) return;
    Hide();
    wizard_ = std::make_unique<app::TMainVantor>(GetBackend(), context_, *this, arguments_);
    wizard_->FormCreate();
    wizard_->Show();
}

}  // namespace app
