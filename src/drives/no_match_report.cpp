/*
 * Reports that no drive matched. It logs "NM=1", applies the edition's exit code, then either
 * shows the edition's dialog or composes a message. The message goes out as a web message or a
 * topmost error box. Afterwards the back-end is terminated and the main window minimised without
 * borders.
 */
#include "drives/no_match_report.h"

#include "app/editions.h"
#include "app/texts.h"
#include "drives/rule_text.h"
#include "ui/backend.h"
#include "update/notice_form.h"

namespace drives {

// The detected drives are appended only when their text holds more than blanks; "   " adds
// nothing.
std::string NoMatchText(int languageOption, std::string_view modelText, std::string_view detectedDrivesText) {
    const app::Language language = app::LanguageOf(languageOption);
    std::string text = app::Str(app::TextId::NoMatchHead, language);
    text += modelText;
    text += app::Text(app::TextId::NoMatchTail, language);
    if (!rule_text::Trim(detectedDrivesText).empty()) {
        text += app::Text(app::TextId::DetectedDrives, language);
        text += detectedDrivesText;
    }
    return text;
}

void NoMatchReport::Run(std::string_view detectedDrivesText) {
    log.LogLine("NM=1");
    const app::Language language = app::LanguageOf(options.Language);
    std::string message;
    const app::Edition& edition = app::EditionOf(options.Edition);
    // kKeepExitCode leaves errorLevel as it was.
    if (edition.noMatchCode != app::kKeepExitCode) errorLevel = edition.noMatchCode;
    switch (edition.noMatch) {
        case app::NoMatchKind::Dialog: {
            update::TNoProperDrive dialog(mainWindow.GetBackend(), &mainWindow);
            dialog.SetTexts(options.Language);
            dialog.ShowModal();
            break;
        }
        case app::NoMatchKind::Message: message = NoMatchText(options.Language, modelText, detectedDrivesText); break;
        case app::NoMatchKind::None: break;
    }

    const std::string caption = app::Str(app::TextId::CaptionError, language);
    // Armed with the caption before either way of showing.
    messages.ArmAutoClose(caption);
    // Web editions never show the message box, even when a message was composed; with no
    // showWebMessage set, nothing is shown.
    if (edition.webMessages) {
        if (showWebMessage) showWebMessage(app::Str(app::TextId::WrongModelWeb, language));
    } else if (!message.empty()) {
        messages.Show(app::Gate::Silence,
                      {.text = message, .caption = caption, .buttons = ui::MessageButtons::Ok,
                       .icon = ui::MessageIcon::Error, .topmost = true, .owner = &mainWindow},
                      std::string());
    }

    // Runs in every case once the report is shown.
    mainWindow.GetBackend().Terminate();
    mainWindow.SetBorderStyle(ui::BorderStyle::None);
    mainWindow.SetWindowState(ui::WindowState::Minimized);
}

}  // namespace drives
