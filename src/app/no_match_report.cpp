/*
 * Decides by edition what a run with no updatable drive does. It sets the edition's exit code,
 * then either shows the dialog, builds a message naming the model and the detected drives, or does
 * nothing. It then arms the closing with the error caption and shows either the web message or the
 * error box. Every path ends with endMinimised. The dialog and web-message callbacks are skipped
 * when empty.
 */
#include "app/no_match_report.h"

#include <algorithm>

#include "common/editions.h"
#include "common/texts.h"
#include "drives/rule_text.h"

namespace app {

void NoMatchReport::Run(std::string_view detectedDrivesText) {
    logLine("NM=1");
    const common::Language language = common::LanguageOf(options.Language);
    std::string message;
    int columnLines = 0;  // the detected drives' lines, laid out in columns
    const common::Edition& edition = common::EditionOf(options.Edition);
    // kKeepExitCode leaves whatever exit code the run already has.
    if (edition.noMatchCode != common::kKeepExitCode) setExitCode(edition.noMatchCode);
    switch (edition.noMatch) {
        case common::NoMatchKind::Dialog:
            if (showNoSupportedDriveDialog) showNoSupportedDriveDialog(options.Language);
            break;
        case common::NoMatchKind::Message:
            message = drives::NoMatchText(options.Language, modelText, detectedDrivesText);
            // A blank or all-space drive list keeps columnLines at 0; otherwise it counts
            // newlines, e.g. "A\nB\n" gives 2.
            if (!drives::rule_text::Trim(detectedDrivesText).empty()) {
                columnLines = static_cast<int>(std::count(detectedDrivesText.begin(), detectedDrivesText.end(), '\n'));
            }
            break;
        case common::NoMatchKind::None: break;
    }

    const std::string caption = common::Str(common::TextId::CaptionError, language);
    // Armed whatever the edition's kind, before either form of message can appear.
    armAutoClose(caption);
    // Web editions show the web message instead of the box, even when a message text was built.
    if (edition.webMessages) {
        if (showWebMessage) showWebMessage(common::Str(common::TextId::WrongModelWeb, language));
    } else if (!message.empty()) {
        showMessage(common::Gate::Silence,
                    {.text = message, .caption = caption, .buttons = ui::MessageButtons::Ok,
                     .icon = ui::MessageIcon::Error, .topmost = true, .owner = nullptr, .columnLines = columnLines});
    }

    endMinimised();
}

}  // namespace app
