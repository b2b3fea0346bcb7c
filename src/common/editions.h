#pragma once
// What each edition (the OEM customer's build, FlashOptions::Edition) changes: one row per
// edition, read by name wherever the program branches on it. An edition without a row of its
// own gets the default row (the member initialisers below).

#include <cstdint>

#include "common/exit_codes.h"

namespace common {

// The pre-update notice.
enum class NoticeKind : std::uint8_t { None, Message, LongNotice };

// The drive preparation before a worker starts.
enum class PreparationKind : std::uint8_t {
    None,
    DiscAndTrayCheck,  // when the configuration asks for it: no disc, tray closed
    ConfirmAndEject,   // the confirmation with both revisions, then the disc (TUpdateCfm, TEjectDisc)
};

// How the no-match report reaches the user.
enum class NoMatchKind : std::uint8_t { None, Dialog, Message };

// What follows a successful update.
enum class CompletionKind : std::uint8_t {
    None,
    Standard,     // the success box, then TReboot or the restart itself
    RebootOrvo,   // TRebootOrvo
    RestartForm,  // TfrmRestart or the restart itself
    WebMessage,   // the web message, nothing else
};

// An exit code an edition leaves as it is.
inline constexpr std::int32_t kKeepExitCode = -1;

struct Edition {
    int number = -1;
    std::int32_t startCode = exit_code::kSuccess;
    bool webSilent = false;    // web-silent mode on from the start
    bool webMessages = false;  // results also go to the web message
    std::int32_t noMatchCode = kKeepExitCode;
    NoMatchKind noMatch = NoMatchKind::None;
    std::int32_t noDriveChosenCode = exit_code::kSuccess;
    std::int32_t sameRevisionCode = exit_code::kAlreadyUpToDate;
    std::int32_t newerDriveCode = kKeepExitCode;  // a newer drive skipped by a run that closes its messages
    // A failed update (and a failed boot-time hand-off): an edition with a code of its own sets it
    // and shows no box; the others show the failure box and report kNotDone.
    std::int32_t failureCode = kKeepExitCode;
    NoticeKind notice = NoticeKind::None;
    bool noticeClosesItself = true;  // a run that closes its messages shows the notice with OK only
    PreparationKind preparation = PreparationKind::None;
    bool logsDiscCheck = true;        // "UP:CD=1"
    bool singleDiscPass = false;      // the disc and tray pass runs once ("/STAYCLOSED" may stop it)
    CompletionKind completion = CompletionKind::None;
    bool successBox = false;          // the success box before the completion's restart step
    bool restartRequiredCode = false; // a restart after the update reports kRestartRequired with TReboot
    bool rebootsAfterClosedDialog = true;  // TReboot closed by itself restarts the system
    bool invalidUserForm = false;     // TInvalidUser when access is denied, in every language
    bool mostUpdateForm = false;      // TMostUpdate instead of TShowMsg for a chosen drive with a known revision
    bool startButton = false;         // "Start" on the button, the three-point warning, no newer or same drive
    bool showMessageTexts = false;    // TShowMsg in the language of the run
    bool big5ShowMessage = false;     // TShowMsg's English text in the Big5 character set
    bool helpSwitches = false;        // "/?" and "/STAYCLOSED"
    bool wizard = false;              // the wizard replaces the main window; drive lines carry no address
    bool uninstallEntry = false;      // the OEM uninstall entry at start-up
};

// The row of `number`, or the default row.
const Edition& EditionOf(int number);

}  // namespace common
