/*
 * Builds the wizard window and drives the hidden main window through WizardHost. Each Show*Page
 * method calls LayOut to record the page, hide every optional control and place the message, then
 * shows its own controls and sets the three buttons. The button handlers switch on the stored page
 * number to pick the next page. On the updating page a one-second timer copies the main window's
 * progress and moves on once the update reports done; the complete page writes a RunOnce command
 * with the chosen line and new revision. When FormCreate finds that command's arguments, it skips
 * straight to the check of the line's reported revision.
 */
#include "app/frm_main_vantor.h"

#include <cctype>
#include <charconv>

#include "app/update_run.h"
#include "common/texts.h"
#include "dialogs/dialog_style.h"
#include "drives/drive_list.h"

namespace app {

using common::Language;
using common::TextId;
using dialogs::Design;
using dialogs::DesignDialog;

namespace {

constexpr std::uint8_t kChineseBig5Charset = 136;
constexpr int kMessageLeft = 146;
constexpr int kMessageTop = 55;
constexpr int kResultLeft = 195;
constexpr int kSelectTop = 30;
// Where the two revisions stand on the "version ... to version ..." line of the select page.
constexpr int kOldRevisionLeft = 190;
constexpr int kNewRevisionLeft = 300;
constexpr ui::Color kLightFace = ui::Color::System(22);  // COLOR_3DLIGHT

// Every caption and message of the wizard goes through this, so all its texts are fetched in
// English.
std::string En(TextId id) { return common::Str(id, Language::English); }

// "MS Sans Serif", 12 pixels high (9 points at 96 dots per inch), Traditional Chinese character set.
ui::Font WizardFont(ui::Color color = ui::kWindowText) {
    ui::Font font;
    font.name = "MS Sans Serif";
    font.size = 9;
    font.charset = kChineseBig5Charset;
    font.color = color;
    return font;
}

// Strips every byte at or below the space, so tabs and CR/LF go as well as blanks: "  12\r\n"
// becomes "12", and an all-blank string becomes empty.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// A decimal line number; -1 for anything else (a line that cannot exist).
std::int32_t LineNumber(const std::string& text) {
    std::int32_t value = -1;
    const std::string trimmed = Trimmed(text);
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Rejects a partial parse as well as a failed one: for "12a" from_chars stops at 'a', short of
    // the end, so -1 comes back. An empty string fails outright, and a value beyond int32 gives
    // result_out_of_range. from_chars accepts a leading minus, hence the value < 0 test.
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || value < 0) return -1;
    return value;
}

}  // namespace

// The timer is created with an interval of 1000 and disabled; only ShowUpdatingPage starts it.
TMainVantor::TMainVantor(ui::Backend& backend, RunContext& context, WizardHost& main, std::vector<std::string> arguments)
    : ui::Form(backend, "TMainVantor", "MainVantor", &main.DialogOwner()),
      panLogo(*this, "panLogo"),
      imgLogo1(*this, "imgLogo1", &panLogo),
      imgLogo2(*this, "imgLogo2", &panLogo),
      imgLogo3(*this, "imgLogo3", &panLogo),
      lblMessage(*this, "lblMessage"),
      lblVersion(*this, "lblVersion"),
      lblOldFW(*this, "lblOldFW"),
      lblNewFW(*this, "lblNewFW"),
      imgRedx(*this, "imgRedx"),
      imgCheck(*this, "imgCheck"),
      cboDrives(*this, "cboDrives"),
      pbar(*this, "pbar"),
      memShowMsg(*this, "memShowMsg"),
      btnBack(*this, "btnBack"),
      btnNext(*this, "btnNext"),
      btnCancel(*this, "btnCancel"),
      tmrT1(*this, "tmrT1", 1000, false),
      context_(context),
      main_(main),
      arguments_(std::move(arguments)) {
    DesignDialog(*this, "", ui::BorderStyle::Single, 0, ui::FormPosition::ScreenCenter, 497, 360);
    SetLeadsUser(true);
    SetFont(WizardFont());

    panLogo.SetBounds({0, 0, 137, 313});
    panLogo.SetColor(ui::kWhite);
    panLogo.SetBeveled(false);
    ui::Image* logos[] = {&imgLogo1, &imgLogo2, &imgLogo3};
    const char* const pictures[] = {"VantorLogo1", "VantorLogo2", "VantorLogo3"};
    // The logos are stacked at 100-pixel steps, with tops 8, 108 and 208 and each 96 high, so the
    // last ends at 304, inside the panel's 313.
    for (int n = 0; n < 3; ++n) {
        logos[n]->SetBounds({8, 8 + n * 100, 120, 96});
        logos[n]->SetPicture(pictures[n]);
    }
    Design(lblMessage, {kMessageLeft, kMessageTop, 0, 0}, "", WizardFont());
    Design(lblVersion, {kMessageLeft, 290, 0, 0}, En(TextId::WizardVersion), WizardFont());
    // Both revision labels get top 0 here; RefreshRevisions places them under the message each
    // time the select page is shown.
    Design(lblOldFW, {kOldRevisionLeft, 0, 0, 0}, "", WizardFont(ui::kHotLight));
    Design(lblNewFW, {kNewRevisionLeft, 0, 0, 0}, "", WizardFont(ui::kHotLight));
    imgRedx.SetBounds({kMessageLeft, kSelectTop, 32, 32});
    imgRedx.SetIcon(ui::StockIcon::Error);
    imgCheck.SetBounds({kMessageLeft, kSelectTop, 32, 32});
    imgCheck.SetPicture("VantorCheck");
    // A fixed-pitch face for the drive list, with the wizard's size, colour and character set.
    ui::Font fixedPitch = WizardFont();
    fixedPitch.name = "Courier New";
    Design(cboDrives, {kMessageLeft, 75, 330, 21}, "", fixedPitch);
    cboDrives.SetStyle(ui::ComboStyle::DropDownList);
    pbar.SetBounds({kMessageLeft, 230, 330, 17});
    pbar.SetRange(0, 100);
    Design(memShowMsg, {kResultLeft, 130, 280, 60}, "", WizardFont());
    memShowMsg.SetReadOnly(true);
    memShowMsg.SetScrollBars(ui::ScrollBars::Vertical);
    memShowMsg.SetColor(kLightFace);
    Design(btnBack, {240, 325, 75, 23}, En(TextId::WizardBackDesign), WizardFont());
    Design(btnNext, {315, 325, 75, 23}, En(TextId::WizardNextDesign), WizardFont());
    Design(btnCancel, {405, 325, 75, 23}, En(TextId::WizardCancel), WizardFont());

    // Enter moves on, as in any wizard.
    btnNext.SetDefault(true);
    btnNext.OnClick = [this] { btnNextClick(); };
    btnBack.OnClick = [this] { btnBackClick(); };
    btnCancel.OnClick = [this] { btnCancelClick(); };
    cboDrives.OnChange = [this] { cboDrivesChange(); };
    tmrT1.OnTimer = [this] { tmrT1Timer(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
}

TMainVantor::~TMainVantor() = default;

void TMainVantor::FormCreate() {
    SetCaption(main_.DialogOwner().Caption());
    // Exactly three arguments with the check switch first mean the run that RunOnce starts after
    // the restart, carrying the line and revision WriteRunOnceEntry wrote. A bad line number
    // becomes -1, which ShowVerifyPage reports as a missing line.
    if (arguments_.size() == 3 && arguments_[0] == kVantorCheckArgument) {
        checkIndex = LineNumber(arguments_[1]);
        checkRevision = Trimmed(arguments_[2]);
        ShowVerifyPage();
        return;
    }
    page = 0;
    ShowWelcomePage();
}

void TMainVantor::FormShow() { MakeTopmost(); }

// The wizard is freed when it closes, and its end is the application's.
void TMainVantor::FormClose() { FormDestroy(); }

void TMainVantor::FormDestroy() {
    // The guard makes a second call return at once, so the timer is not touched and the context is
    // not terminated again.
    if (destroyed_) return;
    destroyed_ = true;
    tmrT1.SetEnabled(false);
    context_.Terminate();
}

void TMainVantor::LayOut(WizardPage newPage, const std::string& text, int left, int top) {
    page = static_cast<std::uint8_t>(newPage);
    // Hides all eight optional controls, so each Show*Page only turns on its own. The buttons are
    // left alone; every page sets them through SetButton.
    for (ui::Control* control : std::initializer_list<ui::Control*>{&lblVersion, &lblOldFW, &lblNewFW, &cboDrives, &pbar,
                                                                    &imgRedx, &imgCheck, &memShowMsg}) {
        control->SetVisible(false);
    }
    lblMessage.SetLeft(left);
    lblMessage.SetTop(top);
    lblMessage.SetCaption(text);
}

void TMainVantor::SetButton(ui::Button& button, bool visible, bool enabled, const std::string& caption) {
    button.SetVisible(visible);
    button.SetEnabled(enabled);
    // An empty caption, the default, keeps the button's current text.
    if (!caption.empty()) button.SetCaption(caption);
}

void TMainVantor::ShowWelcomePage() {
    LayOut(WizardPage::Welcome, En(TextId::WizardWelcome), kMessageLeft, kMessageTop);
    lblVersion.SetVisible(true);
    SetButton(btnBack, true, false, En(TextId::WizardBack));
    SetButton(btnNext, true, true, En(TextId::WizardNext));
    SetButton(btnCancel, true, true, En(TextId::WizardCancel));
    btnCancel.SetCancel(true);  // Escape asks to cancel, as on any wizard page that has a Cancel
}

void TMainVantor::ShowSelectPage() {
    LayOut(WizardPage::Select, En(TextId::WizardSelect), kMessageLeft, kSelectTop);
    lblOldFW.SetVisible(true);
    lblNewFW.SetVisible(true);
    cboDrives.SetVisible(true);
    SetButton(btnBack, true, true, En(TextId::WizardBack));
    const MirroredControls main = main_.Mirrored();
    // Next is enabled only as far as the main window's Update button is, and the drive list is
    // copied from the main window on every visit.
    SetButton(btnNext, true, main.cmdUpdate.Enabled(), En(TextId::WizardNext));
    SetButton(btnCancel, true, true, En(TextId::WizardCancel));
    cboDrives.SetItems(main.cboDrives.Items());
    cboDrives.SetItemIndex(main.cboDrives.ItemIndex());
    RefreshRevisions();
}

void TMainVantor::RefreshRevisions() {
    // The revision labels sit six sevenths of the way down the message: a message 70 high at top
    // 30 puts them at 30 + 60 = 90. Integer division drops the remainder first, so a height of 20
    // gives 2 * 6 = 12.
    const int top = lblMessage.Top() + (lblMessage.Height() / 7) * 6;
    lblOldFW.SetTop(top);
    lblNewFW.SetTop(top);
    const MirroredControls main = main_.Mirrored();
    lblOldFW.SetCaption(main.lblOldFW.Caption());
    lblNewFW.SetCaption(main.lblNewFW.Caption());
    btnNext.SetEnabled(main.cmdUpdate.Enabled());
}

void TMainVantor::cboDrivesChange() {
    main_.Mirrored().cboDrives.SetItemIndex(cboDrives.ItemIndex());
    // Passes the new selection to the main window and runs its handler first, so RefreshRevisions
    // reads the labels and Update state after that handler.
    main_.cboDrivesChange();
    RefreshRevisions();
}

void TMainVantor::ShowUpdatingPage() {
    LayOut(WizardPage::Updating, En(TextId::WizardUpdating), kMessageLeft, kMessageTop);
    pbar.SetVisible(true);
    // All three buttons are hidden and disabled, so nothing on this page can be clicked while the
    // update runs.
    for (ui::Button* button : {&btnBack, &btnNext, &btnCancel}) SetButton(*button, false, false);
    main_.cmdUpdateClick();
    SetCursor(ui::Cursor::HourGlass);
    pbar.SetCursor(ui::Cursor::HourGlass);
    const ui::ProgressBar& mainBar = main_.Mirrored().pbar;
    // The main bar's range and step are read only after cmdUpdateClick has run; the timer starts
    // last, once the wizard's bar matches them.
    pbar.SetRange(mainBar.Min(), mainBar.Max());
    pbar.SetStep(mainBar.Step());
    tmrT1.SetEnabled(true);
}

void TMainVantor::tmrT1Timer() {
    pbar.SetPosition(main_.Mirrored().pbar.Position());
    // The page test keeps a tick that arrives after the page has changed from showing the complete
    // page a second time.
    if (main_.Update().Done() && page == static_cast<std::uint8_t>(WizardPage::Updating)) {
        tmrT1.SetEnabled(false);
        ShowCompletePage();
    }
}

void TMainVantor::ShowCompletePage() {
    LayOut(WizardPage::Complete, En(TextId::WizardComplete), kMessageLeft, kMessageTop);
    pbar.SetVisible(true);
    SetButton(btnBack, false, false);
    SetButton(btnNext, false, false);
    // Cancel becomes the shut-down button on this page; btnCancelClick routes it to Reboot.
    SetButton(btnCancel, true, true, En(TextId::WizardShutDown));
    btnCancel.SetCancel(false);  // restarting the machine is never Escape's
    WriteRunOnceEntry();
    SetCursor(ui::Cursor::Default);
    pbar.SetCursor(ui::Cursor::Default);
}

// The program path is quoted, so that a folder with blanks in its name cannot make Windows start
// another program at the next logon.
bool TMainVantor::WriteRunOnceEntry() {
    std::string program;
    if (!context_.Env().system.ProgramPath(program)) return false;
    const std::string command = "\"" + program + "\" " + kVantorCheckArgument + " " +
                                std::to_string(main_.Mirrored().cboDrives.ItemIndex()) + " " + lblNewFW.Caption();
    const auto key = context_.Env().registry.CreateKey(os::RegistryRoot::LocalMachine, kRunOnceKey);
    return key != nullptr && key->Write(kRunOnceValue, os::RegistryValue::String(command));
}

void TMainVantor::ShowVerifyPage() {
    LayOut(WizardPage::Verifying, En(TextId::WizardVerifying), kResultLeft, kSelectTop);
    // The buttons show but stay disabled while the check runs.
    for (ui::Button* button : {&btnBack, &btnNext, &btnCancel}) SetButton(*button, true, false);
    // Stays NoSuchLine when the index is out of range (including -1 from a bad argument) or when
    // the list or its revision lookup fails. For example, index 3 with only 2 lines.
    CheckResult result = CheckResult::NoSuchLine;
    ui::ComboBox& mainDrives = main_.Mirrored().cboDrives;
    const int lines = static_cast<int>(mainDrives.Items().size());
    reportedRevision_.clear();
    if (checkIndex >= 0 && checkIndex < lines) {
        // The line is selected in the main window and its handler runs before the revision is
        // read.
        mainDrives.SetItemIndex(checkIndex);
        main_.cboDrivesChange();
        // The drive's own revision: the main window's label keeps the last updatable drive's,
        // and a drive that has its new firmware is no longer one to update.
        drives::DriveList* list = main_.DriveList();
        if (list != nullptr && list->RevisionOfLine(checkIndex, reportedRevision_)) {
            // An exact string comparison: checkRevision was trimmed in FormCreate, but the
            // reported revision is compared as the list gives it.
            result = reportedRevision_ == checkRevision ? CheckResult::Verified : CheckResult::Mismatch;
        }
    }
    ShowResultPage(result);
}

void TMainVantor::ShowResultPage(CheckResult result) {
    const bool verified = result == CheckResult::Verified;
    LayOut(WizardPage::Result, En(verified ? TextId::WizardSucceeded : TextId::WizardFailed), kResultLeft, kSelectTop);
    SetButton(btnBack, true, true, En(TextId::WizardBack));
    SetButton(btnNext, true, true, En(TextId::WizardFinished));
    SetButton(btnCancel, true, false, En(TextId::WizardCancel));
    imgCheck.SetVisible(verified);
    imgRedx.SetVisible(!verified);
    // On success only the check mark and success text show. The memo is filled for both failures,
    // but shown only for Mismatch, since a missing line has no reported revision to quote.
    if (verified) return;
    memShowMsg.Clear();
    memShowMsg.AddLine(En(TextId::WizardMemoReported) + reportedRevision_ + En(TextId::WizardMemoDoes));
    memShowMsg.AddLine(En(TextId::WizardMemoExpected) + checkRevision + En(TextId::WizardMemoEnd));
    memShowMsg.SetVisible(result == CheckResult::Mismatch);
}

bool TMainVantor::AskYesNo(const std::string& text) {
    // Any answer other than Yes, including closing the box, counts as No.
    return GetBackend().ShowMessage({.text = text,
                                     .caption = common::Str(TextId::CaptionWarning, Language::English),
                                     .buttons = ui::MessageButtons::YesNo,
                                     .icon = ui::MessageIcon::Information,
                                     .topmost = true,
                                     .owner = this}) == ui::MessageResult::Yes;
}

void TMainVantor::btnNextClick() {
    switch (static_cast<WizardPage>(page)) {
        case WizardPage::Welcome: ShowSelectPage(); return;
        case WizardPage::Select:
            // The confirmation names the new revision; answering No leaves the select page as it
            // is.
            if (AskYesNo(En(TextId::WizardConfirmHead) + lblNewFW.Caption() + En(TextId::WizardConfirmTail)))
                ShowUpdatingPage();
            return;
        case WizardPage::Result: main_.cmdCloseClick(); return;
        case WizardPage::None:
        case WizardPage::Updating:
        case WizardPage::Complete:
        case WizardPage::Verifying: return;
    }
}

void TMainVantor::btnBackClick() {
    switch (static_cast<WizardPage>(page)) {
        case WizardPage::Select: ShowWelcomePage(); return;
        case WizardPage::Updating:
        // From Result, Back goes to the select page, which copies the main window's list again so
        // that another line can be chosen.
        case WizardPage::Result: ShowSelectPage(); return;
        case WizardPage::None:
        case WizardPage::Welcome:
        case WizardPage::Complete:
        case WizardPage::Verifying: return;
    }
}

void TMainVantor::btnCancelClick() {
    switch (static_cast<WizardPage>(page)) {
        case WizardPage::Welcome:
        case WizardPage::Select:
        case WizardPage::Updating:
            // The first three pages ask before closing the main window.
            if (AskYesNo(En(TextId::WizardCancelConfirm))) main_.cmdCloseClick();
            return;
        case WizardPage::Complete: Reboot(); return;
        case WizardPage::None:
        case WizardPage::Verifying:
        case WizardPage::Result: return;
    }
}

// The restart that lets the firmware take effect. Once Windows has accepted it the run ends (the
// system is going down); a refusal leaves the wizard on its page with a warning.
void TMainVantor::Reboot() {
    if (context_.OsInfo().Reboot()) {
        main_.cmdCloseClick();
        return;
    }
    GetBackend().ShowMessage({.text = En(TextId::WizardRebootFailed),
                              .caption = common::Str(TextId::CaptionWarning, Language::English),
                              .buttons = ui::MessageButtons::Ok,
                              .icon = ui::MessageIcon::Warning,
                              .topmost = true,
                              .owner = this});
}

}  // namespace app
