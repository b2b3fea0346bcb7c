// The main window's part in the wizard edition: its first paint hands the screen to the wizard.
#include "app/editions.h"
#include "app/zerfin_main.h"
#include "update/frm_main_vantor.h"

namespace app {

// Edition 2 started by its run-once entry: "/VANTORCHECK", the drive line and the revision.
bool TZerfinMain::WizardCheckRun() const {
    return EditionOf(options_.Edition).wizard && arguments_.size() == 3 && arguments_[0] == update::kVantorCheckArgument;
}

void TZerfinMain::FormPaint() {
    if (!EditionOf(options_.Edition).wizard || wizard_ || Terminating()) return;
    Hide();
    wizard_ = std::make_unique<update::TMainVantor>(GetBackend(), *this, arguments_);
    wizard_->FormCreate();
    wizard_->Show();
}

}  // namespace app
