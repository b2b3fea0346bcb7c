// The reboot and restart dialogs: texts and fonts by language, the "now" buttons restarting the
// simulated machine, TRebootOrvo's missing way out, and TReboot closed by the automatic closing.
#include "dialogs/frm_reboot.h"
#include "dialogs/frm_reboot_orvo.h"
#include "dialogs/frm_restart.h"
#include "form_fixture.h"

namespace {

using test::FormTest;
using ui::headless::ScriptError;

// The flags value that the simulated machine records for each forced restart request.
constexpr std::uint32_t kForcedReboot = 6;  // EWX_REBOOT | EWX_FORCE

class RebootFormsTest : public FormTest {};

TEST_F(RebootFormsTest, TRebootTextsByLanguage) {
    // The reboot forms take the simulated system, through which the Now button asks for a restart.
    dialogs::TReboot form(backend, &mainWindow, system);
    EXPECT_EQ(form.cmdRebootLater.Caption(), "&Later");
    EXPECT_EQ(form.cmdRebootNow.Caption(), "&Now");
    EXPECT_EQ(form.cmdRebootLater.Hint(), "Reboot Later");
    EXPECT_EQ(form.cmdRebootNow.Hint(), "Reboot Now");
    EXPECT_TRUE(form.cmdRebootNow.ShowHint());
    EXPECT_TRUE(form.cmdRebootLater.GetFont().bold);
    EXPECT_EQ(form.Label1.GetFont().color, ui::kNavy);
    EXPECT_EQ(form.Label2.GetFont().color, ui::kNavy);
    EXPECT_EQ(form.GetBorderStyle(), ui::BorderStyle::Dialog);
    EXPECT_EQ(form.BorderIcons(), 0);

    // The runtime English texts differ from the design ones: no accelerator ampersand, and a
    // corrected second label.
    form.SetTexts(0);
    ExpectTexts(form, "Reboot Warning",
                {{"Label1", "Your computer needs to be rebooted."},
                 {"Label2", "A reboot is necessary, and that all data should be saved."},
                 {"cmdRebootLater", "Later"},
                 {"cmdRebootNow", "Now"}});
    ExpectFont(form, "Label1", "Tahoma", 8, ui::kDefaultCharset);

    dialogs::TReboot chinese(backend, &mainWindow, system);
    chinese.SetTexts(1);
    ExpectTexts(chinese, "重新啟動警告",
                {{"Label1", "您的電腦必須重新啟動 !"},
                 {"Label2", "      您需要重新啟動電腦,請先儲存目前所有的資料!"},
                 {"cmdRebootLater", "稍後"},
                 {"cmdRebootNow", "立即"}});
    ExpectDesignFont(chinese, "Label1");

    dialogs::TReboot japanese(backend, &mainWindow, system);
    japanese.SetTexts(2);
    // No Japanese second label: the design text stays.
    ExpectTexts(japanese, "再起動警告",
                {{"Label1", "システムを再起動する必要があります。 !"},
                 {"Label2", "A reboot is necesarry, and that all data should be saved. "},
                 {"cmdRebootLater", "あとで"},
                 {"cmdRebootNow", "いま"}});
    ExpectJapanese(japanese, "Label1", 9);
    ExpectJapanese(japanese, "cmdRebootLater", 8);
    ExpectJapanese(japanese, "cmdRebootNow", 8);
    // Japanese Label2 keeps both the design text and the design font.
    ExpectDesignFont(japanese, "Label2");
}

TEST_F(RebootFormsTest, TRebootNowRestartsAndStaysLaterCloses) {
    dialogs::TReboot form(backend, &mainWindow, system);
    form.SetTexts(0);
    // The Look step runs between the two presses while the form is still showing, which proves
    // that Now requests the restart without closing the form.
    backend.User()
        .Press("cmdRebootNow")
        .Look([&](ui::Form* shown) {
            EXPECT_EQ(shown, &form);
            EXPECT_EQ(machine.exitRequests, std::vector<std::uint32_t>{kForcedReboot});
        })
        .Press("cmdRebootLater");
    // Later is what ends the dialog, with Cancel.
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    EXPECT_TRUE(form.Topmost());
}

TEST_F(RebootFormsTest, TRebootWhenTheRestartFailsStaysOpenSilently) {
    // Without the shutdown privilege the restart cannot be requested; the form must neither record
    // a request nor show a message box.
    machine.shutdownPrivilegeHeld = false;
    dialogs::TReboot form(backend, &mainWindow, system);
    backend.User().Press("cmdRebootNow").Press("cmdRebootLater");
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    EXPECT_TRUE(machine.exitRequests.empty());
    EXPECT_EQ(backend.Boxes().size(), 0u);
}

// With both buttons hidden, only the armed closer can end the dialog, and it does so after 7
// seconds of fake time.
TEST_F(RebootFormsTest, TRebootWithHiddenButtonsClosesAfterTheSetSeconds) {
    dialogs::TReboot form(backend, &mainWindow, system);
    form.SetTexts(0);
    form.cmdRebootLater.SetVisible(false);
    form.cmdRebootNow.SetVisible(false);
    ArmAutoClose("Reboot Warning", 7);
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    const auto& shown = backend.Shown().back();
    EXPECT_EQ(shown.formClass, "TReboot");
    EXPECT_TRUE(shown.closedByProgram);
    EXPECT_EQ(shown.OpenForMs(), 7000u);
    // The form itself records no exit request when it is closed by the timer.
    EXPECT_TRUE(machine.exitRequests.empty());  // the completion restarts, not the form

    // Nobody can press a hidden button.
    dialogs::TReboot again(backend, &mainWindow, system);
    again.cmdRebootLater.SetVisible(false);
    backend.User().Press("cmdRebootLater");
    // Pressing a control that is not visible makes the scripted user fail, and ShowModal throws
    // ScriptError.
    EXPECT_THROW(again.ShowModal(), ScriptError);
}

TEST_F(RebootFormsTest, TRebootOrvoTextsByLanguage) {
    dialogs::TRebootOrvo form(backend, &mainWindow, system);
    // TRebootOrvo stays on top by its form style, set before any show.
    EXPECT_EQ(form.Style(), ui::FormStyle::StayOnTop);
    EXPECT_TRUE(form.Label2.WordWrap());
    EXPECT_EQ(form.cmdRebootOrvoNow.Hint(), "RebootOrvo Now");
    form.SetTexts(0);
    ExpectTexts(form, "Reboot Warning",
                {{"Label1", "The firmware has been successfully updated."},
                 {"Label2", "Please restart your computer to complete the installation."},
                 {"cmdRebootOrvoNow", "Reboot"}});
    form.SetTexts(1);
    ExpectTexts(form, "重新啟動警告",
                {{"Label1", "韌體更新已經完全成功 !"},
                 {"Label2", "新的韌體在重新啟動之後才能正常運作.\n請關閉視窗作業系統並重新啟動."},
                 {"cmdRebootOrvoNow", "重新啟動"}});
    ExpectFont(form, "Label2", "Tahoma", 8, ui::kDefaultCharset);
    form.SetTexts(2);
    ExpectTexts(form, "再起動警告",
                {{"Label1", "ファームウェアのアップデートは、正常に終了しました。"},
                 {"Label2", "更新された内容は、コンピュータの再起動後有効になります。\n"
                            "Windowsを終了し、コンピュータを再起動してください。"},
                 {"cmdRebootOrvoNow", "再起動"}});
    ExpectJapanese(form, "Label1", 9);
    ExpectJapanese(form, "Label2", 9);
    ExpectJapanese(form, "cmdRebootOrvoNow", 8);
}

// The title-bar close is refused and counted once. The press of Reboot then records one forced
// restart, and ShowModal throws ScriptError while the form is still open.
TEST_F(RebootFormsTest, TRebootOrvoCannotBeLeftWithoutTheRestart) {
    dialogs::TRebootOrvo form(backend, &mainWindow, system);
    form.SetTexts(0);
    EXPECT_EQ(form.FindControl("cmdRebootLater"), nullptr);
    // The title bar cannot close it, and pressing "Reboot" restarts the machine but leaves the
    // form up; after that nothing the user can do ends it.
    backend.User().Close().Press("cmdRebootOrvoNow");
    EXPECT_THROW(form.ShowModal(), ScriptError);
    EXPECT_EQ(backend.User().Refusals(), 1);
    EXPECT_EQ(machine.exitRequests, std::vector<std::uint32_t>{kForcedReboot});
    EXPECT_TRUE(backend.Shown().back().open);
}

// TfrmRestart has no language texts; its design texts are checked as built.
TEST_F(RebootFormsTest, TfrmRestartEnglishDesignAndRestart) {
    dialogs::TfrmRestart form(backend, &mainWindow, system);
    ExpectTexts(form, "Restart Warning",
                {{"Label1", "Your computer needs to restart for\rchanges to take effect.  Restart now?"},
                 {"cmdRebootLater", "&Later"},
                 {"cmdRebootNow", "&Restart"}});
    EXPECT_EQ(form.Label1.GetFont().name, "Verdana");
    EXPECT_TRUE(form.Label1.GetFont().bold);
    EXPECT_EQ(form.Position(), ui::FormPosition::ScreenCenter);
    EXPECT_EQ(form.GetBorderStyle(), ui::BorderStyle::Sizeable);
    // Restart records the request but keeps the form open, so Later is needed to end it with
    // Cancel.
    backend.User().Press("cmdRebootNow").Press("cmdRebootLater");
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    EXPECT_EQ(machine.exitRequests, std::vector<std::uint32_t>{kForcedReboot});
    // The topped list holds only this form, because each test starts with a fresh fixture and
    // back-end.
    EXPECT_EQ(backend.ToppedForms(), std::vector<std::string>{"TfrmRestart"});
}

}  // namespace
