#pragma once
// Every text the program shows, in one table: a row per message, a column per language
// (English, Traditional Chinese, Japanese), all UTF-8. A column left empty (nullptr) falls back
// to the English text: that is how the texts without a translation are marked, side by side with
// the translated ones. The back-end converts to UTF-16 at the system boundary, so the Chinese
// and Japanese texts show whatever the system's code page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

enum class Language : std::uint8_t { English = 0, TraditionalChinese = 1, Japanese = 2 };

// The language of the option value: 1 Traditional Chinese, 2 Japanese, anything else English.
Language LanguageOf(int optionValue);

enum class TextId : std::uint16_t {
    // Captions shared by boxes and forms.
    CaptionWarning,
    CaptionError,
    CaptionErrorDots,
    CaptionInformation,
    CaptionConfirmation,
    CaptionHelp,
    CaptionFirmwareUpdater,

    // Main window and start-up.
    MainSelectDrive,
    MainUpdateMessage,
    MainTo,
    MainMessage,
    MainUpdate,
    MainStart,
    MainClose,
    PowerInsufficient,
    NoFirmware,
    DeviceInitFailed,
    AccessDenied,
    NoticeSupportsOnly,
    NoticeDrive,
    NoticeHeading,
    NoticeRemoveDisc,
    NoticeDoNotTurnOff,
    NoticeAdapterBattery,
    NoticeContinue,
    LongNotice,
    SuspendDenied,
    CloseDuringUpdate,
    HelpText,

    // Drive list and no-match report.
    DriveNotAllowed,
    DriveWillBeUpdated,
    DriveAlreadyLatest,
    NoMatchHead,
    NoMatchTail,
    DetectedDrives,
    WrongModelWeb,

    // Update command, progress and completion.
    PowerCycleConfirm,
    ProgressPrefixLong,
    ProgressFullLong,
    ProgressPrefix,
    ProgressFull,
    Inquiry,
    Done,
    PowerOffNotice,
    UpdateSucceeded,
    UpdateSucceededWeb,
    UpdateFailed,
    UpdateFailedWeb,

    // Reboot and restart dialogs.
    RebootCaption,
    RebootLabel1,
    RebootLabel2,
    RebootLabel2Design,
    RebootLater,
    RebootNow,
    RebootLaterDesign,
    RebootNowDesign,
    RebootLaterHint,
    RebootNowHint,
    RebootOrvoLabel1,
    RebootOrvoLabel2,
    RebootOrvoNow,
    RebootOrvoNowHint,
    RestartCaption,
    RestartLabel1,
    RestartLater,
    RestartNow,

    // Message dialogs.
    UpdateCfmCaption,
    UpdateCfmLabel1,
    UpdateCfmLabel2,
    UpdateCfmLabel3,
    UpdateCfmLabel4,
    UpdateCfmLabel5,
    UpdateCfmArrow,
    UpdateCfmRevisionDesign,
    UpdateCfmUpdate,
    ButtonCancel,
    ButtonOk,
    ShowMsgCaption,
    ShowMsgCaptionDesign,
    ShowMsgText,
    ShowMsgTextDesign,
    ShowMsgYes,
    ShowMsgNo,
    MostUpdateText,
    NoProperDriveText,
    InvalidUserLabel1,
    InvalidUserLabel2,
    EjectDiscLabel1,
    EjectDiscLabel2,
    WarningCaption,
    WarningRemoveMedia,
    WarningClosePrograms,
    WarningDoNotShutDown,
    ShortMsgCaption,
    ShortMsgText,
    WebSilentCaption,
    WebSilentHeading,
    WebSilentOk,

    // Wizard edition.
    WizardVersion,
    WizardBack,
    WizardBackDesign,
    WizardNext,
    WizardNextDesign,
    WizardCancel,
    WizardShutDown,
    WizardFinished,
    WizardWelcome,
    WizardSelect,
    WizardUpdating,
    WizardComplete,
    WizardVerifying,
    WizardSucceeded,
    WizardFailed,
    WizardMemoReported,
    WizardMemoDoes,
    WizardMemoExpected,
    WizardMemoEnd,
    WizardConfirmHead,
    WizardConfirmTail,
    WizardRebootFailed,
    WizardCancelConfirm,

    // Drive preparation.
    CheckDiscAndTray,
    TrayOut,
    RemoveDisc,
    CannotEject,
    TrayIn,
    WaitingDriveReady,
    PushTrayIn,

    // Transports and low-level paths.
    AspiNotFound,
    AspiNotFoundCaption,
    AspiNoSupportInfo,
    AspiNoSupportInfoCaption,
    AspiNoSendCommand,
    AspiNoSendCommandCaption,
    AspiSupportInfoCaption,
    AspiOldManager,
    AspiNoRealMode,
    AspiNoManager,
    AspiInitError,
    MtkStopCdrom,
    MtkDetectSis,
    MtkRecordPci,
    MtkSetSisTiming,
    MtkUpdateMessage,
    MtkGetDmaMode,
    MtkWriteCommand,
    MtkRestorePci,
    MtkResetDevice,
    MtkSetDmaMode,
    StatusUpdating,
    SerialInitial,
    SerialClearUnitAttention,
    SerialUnlock,
    SerialEnterFlashMode,
    SerialCheckFlashType,
    SerialLeaveFlashMode,

    // Boot-time hand-off.
    BootFallbackNotice,
    BootFallbackFailed,

    Count_,
};

struct TextRow {
    TextId id;
    const char* english;
    const char* chinese;   // nullptr: English
    const char* japanese;  // nullptr: English
};

// The whole table, in TextId order.
std::span<const TextRow> TextTable();

// The text of `id` in `language` (the English text where the row has no translation).
std::string_view Text(TextId id, Language language);
std::string Str(TextId id, Language language);

}  // namespace common
