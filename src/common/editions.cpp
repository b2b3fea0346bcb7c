/*
 * Holds one row for each edition that departs from the default. Each row uses designated
 * initialisers, so it lists only the members it changes, in Edition's declaration order as C++
 * requires, and every other member keeps Edition's initialiser. EditionOf scans the rows in table
 * order for a matching number and falls back to a default-constructed row. The table has no row
 * numbered 4, 12 or 13, so those editions get the default, like any unknown number.
 */
#include "common/editions.h"

#include <array>

namespace common {
namespace {

using exit_code::kAlreadyUpToDate;
using exit_code::kFailure;
using exit_code::kNoMatchingDrive;
using exit_code::kNotDone;
using exit_code::kWebNoMatchingDrive;
using exit_code::kWebStart;

// clang-format off
constexpr std::array kEditions = {
    Edition{.number = 0, .noMatch = NoMatchKind::Message, .notice = NoticeKind::Message,
            .preparation = PreparationKind::DiscAndTrayCheck, .completion = CompletionKind::Standard, .successBox = true,
            .showMessageTexts = true},
    Edition{.number = 1, .noMatch = NoMatchKind::Dialog, .notice = NoticeKind::LongNotice,
            .preparation = PreparationKind::ConfirmAndEject, .completion = CompletionKind::RebootOrvo,
            .invalidUserForm = true, .mostUpdateForm = true, .showMessageTexts = true},
    Edition{.number = 2, .noMatch = NoMatchKind::Message, .notice = NoticeKind::Message, .noticeClosesItself = false,
            .preparation = PreparationKind::DiscAndTrayCheck, .logsDiscCheck = false, .showMessageTexts = true,
            .big5ShowMessage = true, .wizard = true},
    Edition{.number = 3, .noMatch = NoMatchKind::Message, .notice = NoticeKind::Message,
            .preparation = PreparationKind::DiscAndTrayCheck, .completion = CompletionKind::RestartForm, .successBox = true,
            .startButton = true},
    Edition{.number = 5, .noMatch = NoMatchKind::Message, .notice = NoticeKind::Message,
            .preparation = PreparationKind::DiscAndTrayCheck, .completion = CompletionKind::RestartForm, .successBox = true,
            .startButton = true, .showMessageTexts = true},
    Edition{.number = 6, .completion = CompletionKind::Standard, .successBox = true},
    Edition{.number = 7, .completion = CompletionKind::Standard, .successBox = true},
    Edition{.number = 8, .startCode = kNotDone, .noMatchCode = kNoMatchingDrive, .noMatch = NoMatchKind::Message,
            .newerDriveCode = kAlreadyUpToDate, .notice = NoticeKind::Message, .completion = CompletionKind::Standard,
            .successBox = true, .restartRequiredCode = true, .rebootsAfterClosedDialog = false,
            .showMessageTexts = true, .uninstallEntry = true},
    Edition{.number = 9, .noMatch = NoMatchKind::Dialog, .preparation = PreparationKind::ConfirmAndEject,
            .completion = CompletionKind::RebootOrvo, .invalidUserForm = true, .showMessageTexts = true},
    Edition{.number = 10, .startCode = kNotDone, .noMatch = NoMatchKind::Message, .sameRevisionCode = kNotDone,
            .notice = NoticeKind::Message, .preparation = PreparationKind::DiscAndTrayCheck, .singleDiscPass = true,
            .completion = CompletionKind::Standard, .successBox = true, .restartRequiredCode = true,
            .showMessageTexts = true, .helpSwitches = true},
    Edition{.number = 11, .noMatch = NoMatchKind::Dialog, .notice = NoticeKind::LongNotice,
            .preparation = PreparationKind::ConfirmAndEject, .completion = CompletionKind::RestartForm,
            .invalidUserForm = true, .mostUpdateForm = true, .showMessageTexts = true},
    Edition{.number = 14, .startCode = kWebStart, .webSilent = true, .noMatchCode = kWebNoMatchingDrive,
            .noDriveChosenCode = kWebNoMatchingDrive, .sameRevisionCode = kWebNoMatchingDrive, .failureCode = kFailure},
    Edition{.number = 15, .startCode = kWebStart, .webSilent = true, .webMessages = true,
            .noMatchCode = kWebNoMatchingDrive, .noDriveChosenCode = kWebNoMatchingDrive,
            .sameRevisionCode = kWebNoMatchingDrive, .failureCode = kFailure, .completion = CompletionKind::WebMessage},
};
// clang-format on

constexpr Edition kDefaultEdition{};

}  // namespace

// Returns a reference into static constant storage, so callers may keep it for the whole run. For
// example, EditionOf(6) yields the row that changes only the Standard completion and the success
// box, leaving notice, preparation and noMatch at None. EditionOf(4) yields the default row, whose
// number is -1, not 4.
const Edition& EditionOf(int number) {
    for (const Edition& edition : kEditions) {
        // The first row with a matching number wins; the numbers in the table are distinct, so row
        // order matters only if a duplicate is added.
        if (edition.number == number) return edition;
    }
    // The default row reports number -1 rather than the number asked for, so the requested edition
    // cannot be read back from it. Its startCode is kSuccess and its sameRevisionCode is
    // kAlreadyUpToDate.
    return kDefaultEdition;
}

}  // namespace common
