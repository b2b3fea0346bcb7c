// The main window's design, its construction, its start-up and its destruction.
#include "app/zerfin_main.h"
#include "common/editions.h"

#include "app/drive_list_view.h"
#include "app/preflight.h"
#include "app/uninstall_entry.h"
#include "drives/update_backend.h"
#include "drives/drive_list.h"
#include "drives/matching_rules.h"

namespace app {

using common::EmbeddedRegions;

namespace {

// Builds a font value whose unnamed fields default to normal weight, the window-text colour and
// size 8, so the design passes only what differs from that.
ui::Font FontOf(const char* name, bool bold = false, ui::Color color = ui::kWindowText, int size = 8) {
    ui::Font font;
    font.name = name;
    font.size = size;
    font.bold = bold;
    font.color = color;
    return font;
}

// Font, bounds and caption are set in that order; the font and caption strings are moved in, so
// the arguments are consumed.
void Place(ui::Control& control, ui::Rect bounds, std::string caption, ui::Font font) {
    control.SetFont(std::move(font));
    control.SetBounds(bounds);
    control.SetCaption(std::move(caption));
}

}  // namespace

// The members are initialised in their declaration order in the header: the services are borrowed
// from the context first, closer_ is made on tmrCloseMsg before messages_ receives it, status_
// gets the four status controls, and update_ sees this window as its UpdateWindow. The start-up
// itself does not run here but in Start.
TZerfinMain::TZerfinMain(ui::Backend& backend, RunContext& context, EmbeddedRegions& regions,
                         std::vector<std::string> arguments)
    : ui::Form(backend, "TZerfinMain", "ZerfinMain"),
      Bevel1(*this, "Bevel1"),
      Label1(*this, "Label1"),
      cboDrives(*this, "cboDrives"),
      cmdUpdate(*this, "cmdUpdate"),
      cmdClose(*this, "cmdClose"),
      lblUpdateMsg(*this, "lblUpdateMsg"),
      lblOldFW(*this, "lblOldFW"),
      lblTo(*this, "lblTo"),
      lblNewFW(*this, "lblNewFW"),
      lblMsg(*this, "lblMsg"),
      pbar(*this, "pbar"),
      lblPercent(*this, "lblPercent"),
      tmr(*this, "tmr", 100, false),
      tmrCloseMsg(*this, "tmrCloseMsg", 1000, false),
      suiMSNPopForm1(*this, "suiMSNPopForm1"),
      context_(context),
      environment_(context.Env()),
      regions_(regions),
      arguments_(std::move(arguments)),
      options_(context.Options()),
      osInfo_(context.OsInfo()),
      runLog_(context.Log()),
      ErrorLevel(context.ExitCode()),
      closer_(tmrCloseMsg),
      messages_(context.PresentMessages(*this, closer_)),
      startUp_(context, *this),
      status_(backend, StatusControls{lblMsg, pbar, lblPercent, tmr}),
      update_(context, *this) {
    // The design runs after every member exists, so the handlers it installs, which capture this,
    // can reach any control.
    DesignForm();
}

void TZerfinMain::Start() { startUp_.Run(); }

// Destroying the window destroys what it owns, as its destroy event does, when the run did not
// get to that event (an exception left the message loop).
TZerfinMain::~TZerfinMain() {
    if (!destroying_) FormDestroy();
}

// A single border with only the system menu, kept above other windows and centred, with a 494 by
// 140 client area.
void TZerfinMain::DesignForm() {
    SetBorderStyle(ui::BorderStyle::Single);
    SetBorderIcons(ui::kSystemMenu);
    SetStyle(ui::FormStyle::StayOnTop);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetFont(FontOf("MS Sans Serif"));
    SetClientSize(494, 140);

    // The bevel spans y 84 to 133 and frames the status area: lblMsg at y 92, and the progress bar
    // and its percentage at y 112.
    Bevel1.SetBounds({8, 84, 484, 49});
    Place(Label1, {12, 4, 0, 0}, "Please select target drive :", FontOf("Arial"));
    cboDrives.SetStyle(ui::ComboStyle::DropDownList);
    // Courier New is fixed-pitch, so the characters of the drive lines line up by column.
    Place(cboDrives, {8, 24, 374, 24}, "", FontOf("Courier New", false, ui::kWindowText, 10));
    Place(cmdUpdate, {386, 24, 106, 25}, "&Update", FontOf("MS Sans Serif", true));
    cmdClose.SetKind(ui::ButtonKind::Close);
    Place(cmdClose, {386, 52, 106, 25}, "&Close", FontOf("MS Sans Serif", true));
    Place(lblUpdateMsg, {11, 56, 0, 0}, "it will be updated from", FontOf("Arial"));
    // The two revision labels start empty; tmrTimer reads lblNewFW's caption to choose the
    // long-wait progress texts.
    Place(lblOldFW, {187, 56, 0, 0}, "", FontOf("MS Sans Serif", true, ui::kNavy));
    Place(lblTo, {230, 56, 0, 0}, "to", FontOf("MS Sans Serif"));
    Place(lblNewFW, {252, 56, 0, 0}, "", FontOf("MS Sans Serif", true, ui::kNavy));
    Place(lblMsg, {16, 92, 0, 0}, "Message", FontOf("Tahoma", true, ui::kNavy));
    pbar.SetBounds({16, 112, 429, 13});
    // The range 0 to 100 makes tmrTimer's percentage equal to the bar's position.
    pbar.SetRange(0, 100);
    pbar.SetSmooth(true);
    Place(lblPercent, {448, 112, 0, 0}, "", FontOf("Tahoma", true, ui::kNavy));
    // The popup notice slides in over 400 ms, stays 7000 ms, places itself and hides when clicked.
    suiMSNPopForm1.font = FontOf("Tahoma", false, ui::kNavy);
    suiMSNPopForm1.animationMs = 400;
    suiMSNPopForm1.stayMs = 7000;
    suiMSNPopForm1.autoPosition = true;
    suiMSNPopForm1.clickHides = true;

    cboDrives.OnChange = [this] { cboDrivesChange(); };
    cmdUpdate.OnClick = [this] { cmdUpdateClick(); };
    // A close button closes the form; closing the main form ends the run.
    cmdClose.OnClick = [this] { cmdCloseClick(); };
    // Closing the form by any route runs the same handler as the Close button.
    OnClose = [this] { cmdCloseClick(); };
    OnCloseRefused = [this] { FormCloseRefused(); };
    OnShow = [this] { FormShow(); };
    OnPaint = [this] { FormPaint(); };
    tmr.OnTimer = [this] { tmrTimer(); };
}

}  // namespace app
