/*
 * Composes the no-match message from the common texts: head, model and tail, then the detected
 * drives only when their text holds more than blanks.
 */
#include "common/texts.h"
#include "drives/no_match_report.h"
#include "drives/rule_text.h"

namespace drives {

std::string NoMatchText(int languageOption, std::string_view modelText, std::string_view detectedDrivesText) {
    const common::Language language = common::LanguageOf(languageOption);
    std::string text = common::Str(common::TextId::NoMatchHead, language);
    text += modelText;
    text += common::Text(common::TextId::NoMatchTail, language);
    if (!rule_text::Trim(detectedDrivesText).empty()) {
        text += common::Text(common::TextId::DetectedDrives, language);
        text += detectedDrivesText;
    }
    return text;
}

}  // namespace drives
