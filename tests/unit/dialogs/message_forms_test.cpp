// The message dialogs: texts and fonts by language (and edition for TShowMsg), TShowMsg sized to
// its label, the answer slot written only by the two buttons, and topmost on show.
#include "dialogs/frm_eject_disc.h"
#include "dialogs/frm_invalid_user.h"
#include "dialogs/frm_short_msg.h"
#include "dialogs/frm_show_msg.h"
#include "dialogs/frm_update_cfm.h"
#include "dialogs/frm_warning.h"
#include "dialogs/frm_web_silent.h"
#include "dialogs/notice_form.h"
#include "form_fixture.h"

namespace {

using test::FormTest;

// Adds nothing to the fixture; it exists only to group these tests under their own name.
class MessageFormsTest : public FormTest {};

// Before SetTexts the form still shows its design texts, with placeholder version labels and an
// arrow that no language changes.
TEST_F(MessageFormsTest, TUpdateCfmTextsByLanguage) {
    dialogs::TUpdateCfm form(backend, &mainWindow);
    ExpectTexts(form, "Update Confirm ...", {{"lblOldFW", "XXXX"}, {"lblNewFW", "XXXX"}, {"Label8", "-->"}});
    EXPECT_EQ(form.lblOldFW.GetFont().color, ui::kNavy);
    EXPECT_TRUE(form.Label2.GetFont().underline);
    EXPECT_EQ(form.Label2.Parent(), &form.GroupBox1);
    EXPECT_EQ(form.BorderIcons(), 0);

    // A language is applied to an existing form, and the second call replaces every text the first
    // one set.
    form.SetTexts(0);
    ExpectTexts(form, "Update Confirm ...",
                {{"Label1", "Do not open the drive while the update is running.\nClick the Update button to start the Update."},
                 {"Label2", "FW Information"},
                 {"Label3", "Current"},
                 {"Label4", "After Updating"},
                 {"Label5", "Version"},
                 {"cmdOK", "Update"},
                 {"cmdCancel", "Cancel"}});
    form.SetTexts(1);
    ExpectTexts(form, "更新確認 ...",
                {{"Label1", "您按了更新的按鈕以後 , 您所選擇的光碟機托盤會退出 , 然後這個程式將更新韌體"},
                 {"Label2", "韌體資訊"},
                 {"Label3", "目前"},
                 {"Label4", "更新後"},
                 {"Label5", "版本"},
                 {"cmdOK", "更新"},
                 {"cmdCancel", "取消"}});
    // Chinese texts keep the design font; only Japanese changes fonts in this dialog.
    ExpectDesignFont(form, "Label3");

    // Japanese gets a fresh form, so the Japanese fonts checked below come from a single
    // SetTexts(2) call and not from earlier languages.
    dialogs::TUpdateCfm japanese(backend, &mainWindow);
    japanese.SetTexts(2);
    ExpectTexts(japanese, "ファームウェアの確認",
                {{"Label1", "ファームウェアのアップデートを行います。\n"
                            "[アップデート]ボタンをクリックすると、対象ドライブがイジェクトされアップデートが開始されます。"},
                 {"Label2", "ファームウェアの確認"},
                 {"Label3", "現在"},
                 {"Label4", "アップデート"},
                 {"Label5", "Version"},
                 {"cmdOK", "アップデート"},
                 {"cmdCancel", "キャンセル"}});
    // The labels use 9 points and the buttons 8.
    for (const char* label : {"Label1", "Label2", "Label3", "Label4", "Label5"}) ExpectJapanese(japanese, label, 9);
    ExpectJapanese(japanese, "cmdOK", 8);
    ExpectJapanese(japanese, "cmdCancel", 8);
}

// TShowMsg's texts depend on both the language and the edition, and the caption stays "Warning" in
// every language that has texts.
TEST_F(MessageFormsTest, TShowMsgTextsByLanguageAndEdition) {
    dialogs::TShowMsg form(backend, &mainWindow);
    EXPECT_EQ(form.BorderIcons(), ui::kSystemMenu);
    EXPECT_TRUE(form.cmdYes.Default());
    EXPECT_TRUE(form.cmdNo.Cancel());
    form.SetTexts(0, 0);
    ExpectTexts(form, "Warning",
                {{"lblShowMsg", "Your drive's Firmware is already the most updated !\nDo you wish to continue ?"},
                 {"cmdYes", "&Yes"},
                 {"cmdNo", "&No"}});
    ExpectDesignFont(form, "lblShowMsg");

    dialogs::TShowMsg chinese(backend, &mainWindow);
    // Editions 9 and 10 carry the Chinese and Japanese texts here.
    chinese.SetTexts(1, 9);
    ExpectTexts(chinese, "Warning",
                {{"lblShowMsg", "您的光碟機韌體已經是最新版本 !\n您確定要繼續嗎 ?"}, {"cmdYes", "確定"}, {"cmdNo", "取消"}});

    dialogs::TShowMsg japanese(backend, &mainWindow);
    japanese.SetTexts(2, 10);
    ExpectTexts(japanese, "Warning",
                {{"lblShowMsg", "お客様のドライブのファームウェアはすでに最新バージョンになっています。 \n継続しますか？"},
                 {"cmdYes", "はい"},
                 {"cmdNo", "いいえ"}});
    ExpectJapanese(japanese, "lblShowMsg", 9);

    // Edition 2 in English: the label switches to the Traditional Chinese character set at 9 points.
    dialogs::TShowMsg edition2(backend, &mainWindow);
    // Only the font changes for edition 2; the English text is the same as in edition 0.
    edition2.SetTexts(0, 2);
    ExpectFont(edition2, "lblShowMsg", "Tahoma", 9, ui::kChineseBig5Charset);

    // Editions without texts of their own keep the design texts, in every language.
    for (int edition : {3, 6, 7, 14, 15}) {
        // Each edition in the list keeps the design caption "ShowMsg" and the design texts, even
        // when Japanese is asked for.
        dialogs::TShowMsg design(backend, &mainWindow);
        design.SetTexts(2, edition);
        ExpectTexts(design, "ShowMsg",
                    {{"lblShowMsg", "Your drive's Firmware is already the most updated ! "}, {"cmdYes", "&Yes"}, {"cmdNo", "&No"}});
    }
}

TEST_F(MessageFormsTest, TShowMsgIsSizedToItsLabel) {
    // Form width = icon (32) + label + 34; the buttons (75 wide) sit 5 pixels either side of the
    // middle. Label widths: Tahoma 8 draws 5 pixels a character, 9 points 6, and MS Gothic 9
    // 12 pixels a wide character.
    struct Case {
        // A language and edition pair, followed by the expected pixel geometry of the label, the
        // form and the two buttons.
        int language, edition;
        int labelWidth, formWidth, yesLeft, noLeft;
    } cases[] = {
        {0, 0, 51 * 5, 321, 80, 165},        // "Your drive's ... updated !" is the longer line
        {1, 0, 14 * 11 + 2 * 5, 230, 35, 120},
        {2, 0, 35 * 12 + 6, 492, 166, 251},  // 35 wide characters and a blank
        {0, 2, 51 * 6, 372, 106, 191},
        {0, 3, 52 * 5, 326, 83, 168},        // design text: 52 characters with the trailing blank
    };
    // Worked example for the first case: a label 255 wide gives a form 32 + 255 + 34 = 321 wide,
    // whose middle is at 160. Yes therefore starts at 160 − 5 − 75 = 80 and No at 160 + 5 = 165.
    for (const Case& c : cases) {
        dialogs::TShowMsg form(backend, &mainWindow);
        form.SetTexts(c.language, c.edition);
        EXPECT_EQ(form.lblShowMsg.Width(), c.labelWidth) << c.language << "/" << c.edition;
        EXPECT_EQ(form.Width(), c.formWidth) << c.language << "/" << c.edition;
        EXPECT_EQ(form.cmdYes.Left(), c.yesLeft) << c.language << "/" << c.edition;
        EXPECT_EQ(form.cmdNo.Left(), c.noLeft) << c.language << "/" << c.edition;
    }
}

TEST_F(MessageFormsTest, AnswerSlotIsWrittenOnlyByTheTwoButtons) {
    // Preset is the value in the caller's variable before showing, and expected is its value after
    // the form closes.
    struct Case {
        const char* press;  // nullptr: closed by the automatic closing
        bool preset;
        bool expected;
    } cases[] = {
        {"cmdYes", false, true}, {"cmdNo", true, false}, {nullptr, true, true}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        dialogs::TShowMsg form(backend, &mainWindow);
        form.SetTexts(0, 0);
        // The slot is bound to a local bool, so the test can see whether the form wrote to it at
        // all.
        bool consent = c.preset;
        form.answer.Bind(&consent);
        // A scripted press is consumed during ShowModal. Without one, the armed closer ends the
        // dialog once the timer fires.
        if (c.press != nullptr) backend.User().Press(c.press);
        else ArmAutoClose("Warning", 5);
        form.ShowModal();
        // Cases 3 and 4 show that closing by the timer leaves the preset value untouched, whether
        // it was true or false.
        EXPECT_EQ(consent, c.expected) << (c.press ? c.press : "auto-close") << " preset " << c.preset;
        if (c.press == nullptr) {
            // The closer closed the dialog, and it stayed open for exactly 5 seconds of fake time.
            EXPECT_TRUE(backend.Shown().back().closedByProgram);
            EXPECT_EQ(backend.Shown().back().OpenForMs(), 5000u);
        }
    }
}

// One bool is shared by all four forms, so each step starts from the value the previous form left
// in it.
TEST_F(MessageFormsTest, AnsweringFormsReportTheirButtons) {
    bool answer = false;
    dialogs::TUpdateCfm confirm(backend, &mainWindow);
    confirm.answer.Bind(&answer);
    backend.User().Press("cmdOK");
    // OK on the confirm form both writes true and ends the modal loop with Ok.
    EXPECT_EQ(confirm.ShowModal(), ui::ModalResult::Ok);
    EXPECT_TRUE(answer);

    dialogs::TEjectDisc eject(backend, &mainWindow);
    eject.answer.Bind(&answer);
    backend.User().Press("cmdCancel");
    eject.ShowModal();
    EXPECT_FALSE(answer);

    dialogs::TfrmWarning warning(backend, &mainWindow);
    warning.answer.Bind(&answer);
    backend.User().Press("cmdOK");
    warning.ShowModal();
    EXPECT_TRUE(answer);

    // Closed from the title bar: the caller's answer stands.
    dialogs::TEjectDisc closed(backend, &mainWindow);
    closed.answer.Bind(&answer);
    backend.User().Close();
    EXPECT_EQ(closed.ShowModal(), ui::ModalResult::Cancel);
    // The title-bar close returns Cancel but writes nothing, so the true left by the warning
    // form's OK remains.
    EXPECT_TRUE(answer);
}

// TMostUpdate and TNoProperDrive share a caption and an OK text in each language; the Chinese
// caption is the main window's caption.
TEST_F(MessageFormsTest, UpdaterNoticesTextsByLanguage) {
    struct Case {
        int language;
        const char* caption;
        const char* mostUpdate;
        const char* noProperDrive;
        const char* ok;
    } cases[] = {
        {0, "Firmware Updater", "This DVD drive does not need update.", "No supported drive detected.", "OK"},
        {1, "Zerfin Updater(1.00)", "您的光碟機韌體已經是最新版本 !", "您所使用的光碟機並不適用於這個韌體更新程式 !", "確定"},
        {2, "ファームウェア　アップデータ", "DVDドライブのファームウェアは書き換え不要です。",
         "このプログラムに対応したDVDドライプが見つかりません。", "OK"},
    };
    for (const Case& c : cases) {
        dialogs::TMostUpdate most(backend, &mainWindow);
        most.SetTexts(c.language);
        ExpectTexts(most, c.caption, {{"Label1", c.mostUpdate}, {"cmdOK", c.ok}});
        dialogs::TNoProperDrive none(backend, &mainWindow);
        none.SetTexts(c.language);
        ExpectTexts(none, c.caption, {{"Label1", c.noProperDrive}, {"cmdOK", c.ok}});
        // In Japanese the label is 9 points and the buttons 10, while other languages keep the
        // design font on the button.
        if (c.language == 2) {
            ExpectJapanese(most, "Label1", 9);
            ExpectJapanese(most, "cmdOK", 10);
            ExpectJapanese(none, "cmdOK", 10);
        } else {
            ExpectDesignFont(none, "cmdOK");
        }
        // Bold and word wrap on the label hold in every language, since SetTexts does not change
        // them.
        EXPECT_TRUE(most.Label1.GetFont().bold);
        EXPECT_TRUE(most.Label1.WordWrap());
    }
    dialogs::TMostUpdate shown(backend, &mainWindow);
    backend.User().Press("cmdOK");
    // The form is shown without SetTexts and still closes with Ok when its button is pressed.
    EXPECT_EQ(shown.ShowModal(), ui::ModalResult::Ok);
}

TEST_F(MessageFormsTest, TInvalidUserTextsAndTheHiddenChineseLabel) {
    dialogs::TInvalidUser english(backend, &mainWindow);
    english.SetTexts(0);
    ExpectTexts(english, "Firmware Updater",
                {{"Label1", "Logined by non-permission user ."},
                 {"Label2", "Please login again by administrator user."},
                 {"cmdOK", "OK"}});

    dialogs::TInvalidUser chinese(backend, &mainWindow);
    chinese.SetTexts(1);
    ExpectTexts(chinese, "Zerfin Updater(1.00)",
                {{"Label1", "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !"}, {"cmdOK", "確定"}});
    // Chinese has a single message, so Label2 is hidden rather than given text.
    EXPECT_FALSE(chinese.Label2.Visible());
    backend.User().Press("cmdOK");
    chinese.ShowModal();
    // The text recorded for the shown window holds only the visible label, so the hidden Label2
    // adds nothing.
    EXPECT_EQ(backend.Shown().back().text, "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !");

    dialogs::TInvalidUser japanese(backend, &mainWindow);
    japanese.SetTexts(2);
    ExpectTexts(japanese, "ファームウェア　アップデータ",
                {{"Label1", "制限ユーザーでログインしています。"},
                 {"Label2", "このプログラムは管理者ユーザーでログインして\n実行してください。"},
                 {"cmdOK", "OK"}});
    // In Japanese the second label is shown again, with its own text and font.
    EXPECT_TRUE(japanese.Label2.Visible());
    ExpectJapanese(japanese, "Label2", 9);
    ExpectJapanese(japanese, "cmdOK", 10);
}

TEST_F(MessageFormsTest, TEjectDiscTextsByLanguage) {
    dialogs::TEjectDisc form(backend, &mainWindow);
    form.SetTexts(0);
    ExpectTexts(form, "Firmware Updater",
                {{"Label1", "Under insert disk"},
                 {"Label2", "Please click \"OK\" button and eject the disk."},
                 {"cmdOK", "OK"},
                 {"cmdCancel", "Cancel"}});
    form.SetTexts(1);
    ExpectTexts(form, "Zerfin Updater(1.00)",
                {{"Label1", "光碟機內有碟片 !"}, {"Label2", "請按下 OK 按鍵退出光碟片"}, {"cmdOK", "確定"}, {"cmdCancel", "取消"}});
    form.SetTexts(2);
    ExpectTexts(form, "ファームウェア　アップデータ",
                {{"Label1", "ディスクが挿入されています。"},
                 {"Label2", "「OK」をクリックしてディスクを取り出してください。"},
                 {"cmdOK", "OK"},
                 {"cmdCancel", "キャンセル"}});
    ExpectJapanese(form, "Label1", 9);
    ExpectJapanese(form, "cmdOK", 10);
    // Button sizes differ in Japanese: OK is 10 points and Cancel 9.
    ExpectJapanese(form, "cmdCancel", 9);
}

TEST_F(MessageFormsTest, EnglishOnlyForms) {
    // No SetTexts call: these forms have only their design texts, in English.
    dialogs::TfrmWarning warning(backend, &mainWindow);
    ExpectTexts(warning, "Warning Information",
                {{"Label1", "1. Please remove any media from drive."},
                 {"Label2", "2. Close other open programs."},
                 {"Label3", "3. WARNING : Do not shutdown/power down system\r     when firmware is being updated !"},
                 {"cmdOK", "Update"},
                 {"cmdCancel", "Cancel"}});
    ExpectFont(warning, "Label3", "Verdana", 9, ui::kDefaultCharset);
    EXPECT_TRUE(warning.Label3.GetFont().bold);
    EXPECT_EQ(warning.GetBorderStyle(), ui::BorderStyle::Sizeable);

    dialogs::TShortMsg wait(backend, &mainWindow);
    ExpectTexts(wait, "Please wait...", {{"Label1", "Creating service and scanning port, please wait ..."}});
    EXPECT_EQ(wait.Label1.GetAlignment(), ui::Alignment::Center);
    EXPECT_EQ(wait.Style(), ui::FormStyle::StayOnTop);
    EXPECT_EQ(wait.Position(), ui::FormPosition::ScreenCenter);
    EXPECT_EQ(wait.BorderIcons(), 0);
    // Show is non-modal, so the form stays visible until Hide.
    wait.Show();
    EXPECT_TRUE(wait.Visible());
    EXPECT_TRUE(wait.Topmost());
    wait.Hide();
    EXPECT_FALSE(wait.Visible());
    // A non-modal show is recorded as a form, unlike the modal dialogs.
    EXPECT_EQ(backend.Shown().back().kind, ui::headless::ShownWindow::Kind::Form);
}

TEST_F(MessageFormsTest, WebSilentFormShowsTheCallersMessageAndIsNotTopmost) {
    dialogs::TfrmVantorWebSilent form(backend, &mainWindow);
    // The caller's message goes into lblMessage, while Label1 keeps its fixed "Message" heading.
    form.SetMessage("FW can NOT be updated due to wrong model");
    ExpectTexts(form, "message", {{"Label1", "Message"}, {"btnDone", "OK"}});
    ExpectFont(form, "Label1", "Arial", 14, ui::kDefaultCharset);
    EXPECT_EQ(form.Label1.GetFont().color, ui::kNavy);
    ExpectFont(form, "lblMessage", "Arial", 8, ui::kDefaultCharset);
    EXPECT_TRUE(form.lblMessage.Transparent());
    EXPECT_TRUE(form.btnDone.Flat());
    EXPECT_EQ(form.btnDone.GetFont().color, ui::kWhite);
    EXPECT_EQ(form.GetBorderStyle(), ui::BorderStyle::None);
    backend.User().Press("btnDone");
    form.ShowModal();
    EXPECT_FALSE(form.Topmost());
    // The recorded text joins the visible labels with a newline, heading first.
    EXPECT_EQ(backend.Shown().back().text, "Message\nFW can NOT be updated due to wrong model");
}

// The topped list records each form's class name, in show order, when it is shown;
// TfrmVantorWebSilent must be the only one missing from it.
TEST_F(MessageFormsTest, EveryDialogButTheWebSilentFormIsMadeTopmostOnShow) {
    dialogs::TUpdateCfm a(backend, &mainWindow);
    dialogs::TShowMsg b(backend, &mainWindow);
    dialogs::TMostUpdate c(backend, &mainWindow);
    dialogs::TNoProperDrive d(backend, &mainWindow);
    dialogs::TInvalidUser e(backend, &mainWindow);
    dialogs::TEjectDisc f(backend, &mainWindow);
    dialogs::TfrmWarning g(backend, &mainWindow);
    dialogs::TfrmVantorWebSilent h(backend, &mainWindow);
    const std::pair<ui::Form*, const char*> dialogs[] = {{&a, "cmdCancel"}, {&b, "cmdNo"},     {&c, "cmdOK"},
                                                         {&d, "cmdOK"},     {&e, "cmdOK"},     {&f, "cmdCancel"},
                                                         {&g, "cmdCancel"}, {&h, "btnDone"}};
    for (const auto& [form, button] : dialogs) {
        // Constructing a form does not make it topmost; that happens only when it is shown.
        EXPECT_FALSE(form->Topmost());
        backend.User().Press(button);
        form->ShowModal();
    }
    EXPECT_EQ(backend.ToppedForms(), (std::vector<std::string>{"TUpdateCfm", "TShowMsg", "TMostUpdate", "TNoProperDrive",
                                                                "TInvalidUser", "TEjectDisc", "TfrmWarning"}));
}

}  // namespace
