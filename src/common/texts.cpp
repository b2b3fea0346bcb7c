/*
 * Holds every shown text in one compile-time table of TextRow entries and answers lookups by
 * TextId and Language. The table is indexed directly by the numeric value of the id, so two static
 * checks hold it to exactly one row per id, listed in enum order. LanguageOf turns an option value
 * into a Language. Text picks the column of the requested language and falls back to the English
 * column when that column is null, and Str copies the result into an owning string. TextTable
 * exposes the same array read-only to callers that walk all rows.
 */
#include "common/texts.h"

#include <array>

namespace common {
namespace {

using T = TextId;

// Rows marked "wording of our own" carry translations the program shows where only the English
// wording is fixed; every other text is used exactly as the product defines it.
constexpr std::array kTable = {
    // --- Captions ------------------------------------------------------------------------------
    TextRow{T::CaptionWarning, "Warning", nullptr, nullptr},
    TextRow{T::CaptionError, "Error", nullptr, nullptr},
    TextRow{T::CaptionErrorDots, "Error ...", "錯誤 ...", "エラー ..."},  // wording of our own
    TextRow{T::CaptionInformation, "Information", nullptr, nullptr},
    TextRow{T::CaptionConfirmation, "Confirmation", "確認", nullptr},
    TextRow{T::CaptionHelp, "Help", nullptr, nullptr},
    // Chinese dialogs take the main window's caption instead.
    TextRow{T::CaptionFirmwareUpdater, "Firmware Updater", nullptr, "ファームウェア　アップデータ"},

    // --- Main window and start-up --------------------------------------------------------------
    TextRow{T::MainSelectDrive, "Please select target drive", "請選擇目標光碟機",  // wording of our own
            "アップデートするドライブを選択してください"},                          // wording of our own
    TextRow{T::MainUpdateMessage, "it will be updated from", "光碟機韌體將被更新 , 從", "ファームウェアをアップデートします。"},
    TextRow{T::MainTo, "To", "至", "->"},                                     // Chinese: wording of our own
    TextRow{T::MainMessage, "Message", "訊息", "メッセージ"},                 // wording of our own
    TextRow{T::MainUpdate, "Update", "更新", "アップデート"},
    TextRow{T::MainStart, "Start", "開始", "スタート"},                       // wording of our own
    TextRow{T::MainClose, "Close", "關閉", "閉じる"},                         // wording of our own
    // Japanese runs show the English text.
    TextRow{T::PowerInsufficient, "The electric consumption of the battery is insufficient, please use AC power !",
            "電池電力不足 , 請使用交流電源 !", nullptr},  // wording of our own
    TextRow{T::NoFirmware, "No F/W in executable !", "執行檔內沒有韌體 !",  // wording of our own
            "実行ファイルにファームウェアがありません。"},                    // wording of our own
    TextRow{T::DeviceInitFailed, "Device object initialize failed !", "裝置物件初始化失敗 !",  // wording of our own
            "デバイスの初期化に失敗しました。"},                                                 // wording of our own
    // Japanese runs show the TInvalidUser dialog instead.
    TextRow{T::AccessDenied, "Access denied ! You must have administrator privilege to flash drives.",
            "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !", nullptr},
    TextRow{T::NoticeSupportsOnly, "This flash utility only supports ", nullptr, nullptr},
    TextRow{T::NoticeDrive, " drive.\n\n", nullptr, nullptr},
    TextRow{T::NoticeHeading, "NOTICE : \n\n", nullptr, nullptr},
    TextRow{T::NoticeRemoveDisc, "1> Please REMOVE disc and close all applications before running this utility !\n",
            nullptr, nullptr},
    TextRow{T::NoticeDoNotTurnOff, "2> Don't turn off the system while flash is in progress. \n", nullptr, nullptr},
    TextRow{T::NoticeAdapterBattery, "3> Don't remove the adapter and battery during F/W reflash processing. \n",
            nullptr, nullptr},
    TextRow{T::NoticeContinue, "\nDo you wish to continue ?", nullptr, nullptr},
    TextRow{T::LongNotice,
            "Before updating the firmware, please make sure to:\n\n"
            "1-Log on as a user with administrative rights\n"
            "2-Close all running applications and disable your anti-virus software,\n"
            "3-Disable your screen saver,\n"
            "4-Remove all attached peripherals,\n"
            "5-Unplug all network cables,\n"
            "6-Remove all PCCARDS,\n"
            "7-Disable stand-by and hibernation mode,\n"
            "8-Remove all discs from drives.\n"
            "\n"
            "NOTE:\n"
            "Do not shut down your computer while the update is running.\n"
            "\n"
            "And the user name need be registered with half size and alphanumeric\n"
            "characters. If the user name uses double-byte characters, please make a\n"
            "new account with half size and alphanumeric characters.",
            nullptr, nullptr},
    TextRow{T::SuspendDenied, "Firmware is updating, suspend or standby power change are denied !", nullptr, nullptr},
    // The main window's close box or Alt+F4 while the firmware is written (wording of our own).
    TextRow{T::CloseDuringUpdate, "The firmware is being updated. The window can be closed when the update has finished.",
            "正在更新韌體，更新完成後才能關閉視窗。",
            "ファームウェアをアップデートしています。アップデートが終わるまでウィンドウを閉じることはできません。"},
    TextRow{T::HelpText,
            "/f : force flash\n\nERROR LEVEL \n  0.     Success, no reboot required.\n  259.   Failed to install "
            "firmware.\n  3010.  Success, reboot required.\n",
            nullptr, nullptr},

    // --- Drive list and no-match report --------------------------------------------------------
    TextRow{T::DriveNotAllowed, "This drive is not allowed to be updated.", "您所選擇這台光碟機並不允許被更新韌體 !",
            "このドライブをアップデートすることができません。"},
    TextRow{T::DriveWillBeUpdated, "It will be updated from", "光碟機韌體將被更新 , 從",
            "ファームウェアをアップデートします。"},
    TextRow{T::DriveAlreadyLatest, "This drive already has the latest firmware and does not need to be updated.",
            nullptr, nullptr},
    TextRow{T::NoMatchHead, "No matched drive detected !\nThis utility is only for ",
            "找不到符合條件的光碟機 !\n這個更新程式只適用於 ", "正しいドライブが見つかりません。このアップデートプログラムは "},
    TextRow{T::NoMatchTail, " drive.\n\n", " 這個型號的光碟機.\n\n",
            " "
            "ドライブにしか使用できません。"
            "\n\n"},
    TextRow{T::DetectedDrives, "Detected drives :\n", nullptr,
            "下記のドライブが見付かりました。"
            "\n"},
    TextRow{T::WrongModelWeb, "FW can NOT be updated due to wrong model", nullptr, nullptr},

    // --- Update command, progress and completion -----------------------------------------------
    TextRow{T::PowerCycleConfirm,
            "To perform the firmware update, it is necessary to power off then restart your computer.  Please make "
            "sure that you have saved any open documents and close those programs before performing the update. "
            "\n\nPress \"OK\" to go to next step.  Otherwise , please press \"Cancel\" to exit.",
            "此韌體版本之更新程序 , 包含 完全關機斷電後 再重新開機的步驟； 因此在更新韌體前 , "
            "請確認您正在開啟中的檔案皆已儲存及關閉系統上其他正在執行的程式。 \n\n請按 \"確定\" 以進行光碟機韌體更新 , "
            "或者點選 \"取消\" 鍵跳出。",
            nullptr},
    TextRow{T::ProgressPrefixLong,
            "This may take as long as two minutes. Please wait for the process to complete. ", nullptr, nullptr},
    TextRow{T::ProgressFullLong,
            "This may take as long as two minutes. Please wait for the process to complete. ..........", nullptr,
            nullptr},
    TextRow{T::ProgressPrefix, "Programming ", "寫入快閃記憶體 ", "ファームウェアのアップデートが実行中"},
    TextRow{T::ProgressFull, "Programming ..........", "寫入快閃記憶體 ..........",
            "ファームウェアのアップデートが実行中"
            " .........."},
    TextRow{T::Inquiry, "Inquiry ...", "查詢中 ...",
            "ID Stringを確認中"
            " ..."},
    TextRow{T::Done, "Done.", "完成", "終了しました。"},
    TextRow{T::PowerOffNotice,
            "To complete the firmware update correctly, it is necessary to power off then restart your computer.  "
            "Please make sure that you have saved any open documents and close those programs before pressing "
            "\"OK\".",
            "本程式必須完全關閉電腦 再重新開啟 , 才得以正確完成光碟機的韌體更新。 "
            "請再次確認檔案皆已儲存 , 及關閉系統上其他正在執行的程式。 \n\n請按\"確定\"以關閉電腦 , "
            "關機後必須手動重新開啟電腦。",
            nullptr},
    TextRow{T::UpdateSucceeded, "Firmware has been updated successfully !", "韌體已經更新成功 !",
            "ファームウェアのアップデートが正常に終了しました。"},
    TextRow{T::UpdateSucceededWeb, "Update success, please reboot", nullptr, nullptr},
    TextRow{T::UpdateFailed, "Unable to flash firmware. Please contact with your vendor !",
            "無法更新韌體 ! 請與您的經銷商連絡 !", "ファームウェアアップデートができません。ベンダーにご連絡ください。"},
    TextRow{T::UpdateFailedWeb, "FW can NOT be updated, please contact Vantor", nullptr, nullptr},

    // --- Reboot and restart dialogs ------------------------------------------------------------
    TextRow{T::RebootCaption, "Reboot Warning", "重新啟動警告", "再起動警告"},
    TextRow{T::RebootLabel1, "Your computer needs to be rebooted.", "您的電腦必須重新啟動 !",
            "システムを再起動する必要があります。"
            " !"},
    // No Japanese text of its own: a Japanese run keeps the design text.
    TextRow{T::RebootLabel2, "A reboot is necessary, and that all data should be saved.",
            "      您需要重新啟動電腦,請先儲存目前所有的資料!", nullptr},
    TextRow{T::RebootLabel2Design, "A reboot is necesarry, and that all data should be saved. ", nullptr, nullptr},
    TextRow{T::RebootLater, "Later", "稍後", "あとで"},
    TextRow{T::RebootNow, "Now", "立即", "いま"},
    TextRow{T::RebootLaterDesign, "&Later", nullptr, nullptr},
    TextRow{T::RebootNowDesign, "&Now", nullptr, nullptr},
    TextRow{T::RebootLaterHint, "Reboot Later", nullptr, nullptr},
    TextRow{T::RebootNowHint, "Reboot Now", nullptr, nullptr},
    TextRow{T::RebootOrvoLabel1, "The firmware has been successfully updated.", "韌體更新已經完全成功 !",
            "ファームウェアのアップデートは、正常に終了しました。"},
    TextRow{T::RebootOrvoLabel2, "Please restart your computer to complete the installation.",
            "新的韌體在重新啟動之後才能正常運作.\n請關閉視窗作業系統並重新啟動.",
            "更新された内容は、コンピュータの再起動後有効になります。"
            "\n"
            "Windowsを終了し、コンピュータを再起動してください。"},
    TextRow{T::RebootOrvoNow, "Reboot", "重新啟動", "再起動"},
    TextRow{T::RebootOrvoNowHint, "RebootOrvo Now", nullptr, nullptr},
    TextRow{T::RestartCaption, "Restart Warning", nullptr, nullptr},
    TextRow{T::RestartLabel1, "Your computer needs to restart for\rchanges to take effect.  Restart now?", nullptr,
            nullptr},
    TextRow{T::RestartLater, "&Later", nullptr, nullptr},
    TextRow{T::RestartNow, "&Restart", nullptr, nullptr},

    // --- Message dialogs -----------------------------------------------------------------------
    TextRow{T::UpdateCfmCaption, "Update Confirm ...", "更新確認 ...", "ファームウェアの確認"},
    TextRow{T::UpdateCfmLabel1,
            "Do not open the drive while the update is running.\nClick the Update button to start the Update.",
            "您按了更新的按鈕以後 , 您所選擇的光碟機托盤會退出 , 然後這個程式將更新韌體",
            "ファームウェアのアップデートを行います。"
            "\n"
            "[アップデート]ボタンをクリックすると、対象ドライブがイジェクトされアップデートが開始されます。"},
    TextRow{T::UpdateCfmLabel2, "FW Information", "韌體資訊", "ファームウェアの確認"},
    TextRow{T::UpdateCfmLabel3, "Current", "目前", "現在"},
    TextRow{T::UpdateCfmLabel4, "After Updating", "更新後", "アップデート"},
    TextRow{T::UpdateCfmLabel5, "Version", "版本", "Version"},
    TextRow{T::UpdateCfmArrow, "-->", nullptr, nullptr},
    TextRow{T::UpdateCfmRevisionDesign, "XXXX", nullptr, nullptr},
    TextRow{T::UpdateCfmUpdate, "Update", "更新", "アップデート"},
    TextRow{T::ButtonCancel, "Cancel", "取消", "キャンセル"},
    TextRow{T::ButtonOk, "OK", "確定", "OK"},
    TextRow{T::ShowMsgCaption, "Warning", "Warning", "Warning"},
    TextRow{T::ShowMsgCaptionDesign, "ShowMsg", nullptr, nullptr},
    TextRow{T::ShowMsgText,
            "Your drive's Firmware is already the most updated !\n"
            "Do you wish to continue ?",
            "您的光碟機韌體已經是最新版本 !\n"
            "您確定要繼續嗎 ?",
            "お客様のドライブのファームウェアはすでに最新バージョンになっています。"
            " \n"
            "継続しますか？"},
    TextRow{T::ShowMsgTextDesign, "Your drive's Firmware is already the most updated ! ", nullptr, nullptr},
    TextRow{T::ShowMsgYes, "&Yes", "確定", "はい"},
    TextRow{T::ShowMsgNo, "&No", "取消", "いいえ"},
    TextRow{T::MostUpdateText, "This DVD drive does not need update.", "您的光碟機韌體已經是最新版本 !",
            "DVDドライブのファームウェアは書き換え不要です。"},
    TextRow{T::NoProperDriveText, "No supported drive detected.", "您所使用的光碟機並不適用於這個韌體更新程式 !",
            "このプログラムに対応したDVDドライプが見つかりません。"},
    TextRow{T::InvalidUserLabel1, "Logined by non-permission user .",
            "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體 !", "制限ユーザーでログインしています。"},
    // Hidden in Chinese runs.
    TextRow{T::InvalidUserLabel2, "Please login again by administrator user.", nullptr,
            "このプログラムは管理者ユーザーでログインして"
            "\n"
            "実行してください。"},
    TextRow{T::EjectDiscLabel1, "Under insert disk", "光碟機內有碟片 !", "ディスクが挿入されています。"},
    TextRow{T::EjectDiscLabel2, "Please click \"OK\" button and eject the disk.", "請按下 OK 按鍵退出光碟片",
            "「OK」をクリックしてディスクを取り出してください。"},
    TextRow{T::WarningCaption, "Warning Information", nullptr, nullptr},
    TextRow{T::WarningRemoveMedia, "1. Please remove any media from drive.", nullptr, nullptr},
    TextRow{T::WarningClosePrograms, "2. Close other open programs.", nullptr, nullptr},
    TextRow{T::WarningDoNotShutDown,
            "3. WARNING : Do not shutdown/power down system\r     when firmware is being updated !", nullptr, nullptr},
    TextRow{T::ShortMsgCaption, "Please wait...", nullptr, nullptr},
    TextRow{T::ShortMsgText, "Creating service and scanning port, please wait ...", nullptr, nullptr},
    TextRow{T::WebSilentCaption, "message", nullptr, nullptr},
    TextRow{T::WebSilentHeading, "Message", nullptr, nullptr},
    TextRow{T::WebSilentOk, "OK", nullptr, nullptr},

    // --- Wizard edition (English only) ---------------------------------------------------------
    TextRow{T::WizardVersion, "v2.1.2d Aug 18 2004", nullptr, nullptr},
    TextRow{T::WizardBack, "<&Back", nullptr, nullptr},
    TextRow{T::WizardBackDesign, "< &Back", nullptr, nullptr},
    TextRow{T::WizardNext, "&Next>", nullptr, nullptr},
    TextRow{T::WizardNextDesign, "&Next >", nullptr, nullptr},
    TextRow{T::WizardCancel, "Cancel", nullptr, nullptr},
    TextRow{T::WizardShutDown, "&Shut Down", nullptr, nullptr},
    TextRow{T::WizardFinished, "&Finished", nullptr, nullptr},
    TextRow{T::WizardWelcome,
            "Welcome to the Vantor-Industries firmware update program.\n\nThis program will update the firmware for "
            "the\nVantor-Industries drive you select.\n\nIt is strongly recommended that you close all files and exit "
            "any\nWindows applications before you continue with this update.\nAt the end of the update you will be "
            "required to restart your\ncomputer; any files left open may result in loss of data.\nRemove any disc "
            "from the drive that you will be updating.",
            nullptr, nullptr},
    TextRow{T::WizardSelect,
            "Select the supported Vantor-Industries drive to be updated.\n    \n    \n    \n    \nThe firmware of the "
            "selected drive will be changed from\nversion             to version",
            nullptr, nullptr},
    TextRow{T::WizardUpdating,
            "Waiting for the update operation to complete.\n    \nWARNING: DO not turn off the computer while the "
            "firmware\nis being updated. However,if the progress indicator stops for\nmore than a minute you will "
            "need to restart your computer.\nThe firmware update program will then continue\nautomatically after the "
            "restart.",
            nullptr, nullptr},
    TextRow{T::WizardComplete,
            "Firmware update complete.\n    \nRemove all flopies, click the Shut Down button, and then\nyour computer "
            "will be restarted. The external unit needs\nto be turned off and then back on again (power cycled) "
            "for\nthe firmware update to take effect.",
            nullptr, nullptr},
    TextRow{T::WizardVerifying, "Verifying Firmware update.", nullptr, nullptr},
    TextRow{T::WizardSucceeded, "The firmware update was successful.", nullptr, nullptr},
    TextRow{T::WizardFailed,
            "Firmware update failed.\n    \nThe firmware update program could not verify that\nthe selected drive has "
            "been properly updated.",
            nullptr, nullptr},
    TextRow{T::WizardMemoReported, "The firmware version reported by the drive ", nullptr, nullptr},
    TextRow{T::WizardMemoDoes, " does", nullptr, nullptr},
    TextRow{T::WizardMemoExpected, "not match the expected version(", nullptr, nullptr},
    TextRow{T::WizardMemoEnd, ").", nullptr, nullptr},
    TextRow{T::WizardConfirmHead, "The firmware of the selected drive will now be updated to version ", nullptr,
            nullptr},
    TextRow{T::WizardConfirmTail,
            "."
            "\n\nContinue with the update ?",
            nullptr, nullptr},
    TextRow{T::WizardRebootFailed,
            "The application was unable to reboot the computer. Please reboot your computer manually.", nullptr,
            nullptr},
    TextRow{T::WizardCancelConfirm, "Cancel the Firmware update ?", nullptr, nullptr},

    // --- Drive preparation ---------------------------------------------------------------------
    TextRow{T::CheckDiscAndTray, "Check Disc & Tray Status...", "檢查碟片與托盤狀態...",
            "ディスクとトレーの状態を確認中"
            " ..."},
    TextRow{T::TrayOut, "Tray Out ...", "退片中 ...",
            "トレイアウト"
            " ..."},
    TextRow{T::RemoveDisc, "Please remove the disc.", "請將光碟片取出 !", "ディスクを取り外してください。"},
    TextRow{T::CannotEject,
            "Disc detected in drive. Unable to eject the disc , maybe locked by other program\n\nPlease remove the "
            "disc manually.",
            "偵測到光碟機內含有光碟片 ! 但無法自動退片 , 可能被其他程式鎖住\n\n請手動移除光碟片.",
            "ディスクが見つけましたが、イジェクトができません。ほかのプログラムにロックされる可能性があります。"
            "\n\n"
            "マニュアルでディスクを取り外してください。"},
    TextRow{T::TrayIn, "Tray In ...", "關閉托盤中 ...",
            "トレイイン"
            " ..."},
    TextRow{T::WaitingDriveReady, "Waiting Drive Ready ...", "等待光碟機就緒 ...",
            "ドライブが用意できるまで暫くお待ちください。"
            " ..."},
    TextRow{T::PushTrayIn, "Please push the tray in.", "請關閉托盤 !", "トレイをプッシュしてください。"},

    // --- Transports and low-level paths (English only) -----------------------------------------
    TextRow{T::AspiNotFound, "LoadLibrary:\nWNASPI32.DLL not found.", nullptr, nullptr},
    TextRow{T::AspiNotFoundCaption, "Error FS 002", nullptr, nullptr},
    TextRow{T::AspiNoSupportInfo, "GetProcAddress:\nGetASPI32SupportInfo not fount.", nullptr, nullptr},
    TextRow{T::AspiNoSupportInfoCaption, "Error FS 003", nullptr, nullptr},
    TextRow{T::AspiNoSendCommand, "GetProcAddress:\npfnSendASPI32Command not found.", nullptr, nullptr},
    TextRow{T::AspiNoSendCommandCaption, "Error FS 004", nullptr, nullptr},
    TextRow{T::AspiSupportInfoCaption, "GetASPISupportInfo:", nullptr, nullptr},
    TextRow{T::AspiOldManager, "Old ASPI manager.", nullptr, nullptr},
    TextRow{T::AspiNoRealMode, "ASPI for Windows does not support real mode.", nullptr, nullptr},
    TextRow{T::AspiNoManager, "Could not find the ASPI manager.", nullptr, nullptr},
    TextRow{T::AspiInitError, "Error initializing ASPI.", nullptr, nullptr},
    TextRow{T::MtkStopCdrom, "Stop CDROM ...", nullptr, nullptr},
    TextRow{T::MtkDetectSis, "DetectSiSChip ...", nullptr, nullptr},
    TextRow{T::MtkRecordPci, "RecordPCIData ...", nullptr, nullptr},
    TextRow{T::MtkSetSisTiming, "SetSiSTimming ...", nullptr, nullptr},
    TextRow{T::MtkUpdateMessage, "UpdateMessage ...", nullptr, nullptr},
    TextRow{T::MtkGetDmaMode, "GetDMAMode ...", nullptr, nullptr},
    TextRow{T::MtkWriteCommand, "WriteCmd ...", nullptr, nullptr},
    TextRow{T::MtkRestorePci, "RestorePCIData ...", nullptr, nullptr},
    TextRow{T::MtkResetDevice, "ResetDevice ...", nullptr, nullptr},
    TextRow{T::MtkSetDmaMode, "SetDMAMode ...", nullptr, nullptr},
    TextRow{T::StatusUpdating, "Updating ...", nullptr, nullptr},
    TextRow{T::SerialInitial, "Initial variable ...", nullptr, nullptr},
    TextRow{T::SerialClearUnitAttention, "Clear unit attention ...", nullptr, nullptr},
    TextRow{T::SerialUnlock, "Unlock low level flash ...", nullptr, nullptr},
    TextRow{T::SerialEnterFlashMode, "Entering flash mode ...", nullptr, nullptr},
    TextRow{T::SerialCheckFlashType, "Checking flash type ...", nullptr, nullptr},
    TextRow{T::SerialLeaveFlashMode, "Leaving flash mode ...", nullptr, nullptr},

    // --- Boot-time hand-off (every language) ---------------------------------------------------
    TextRow{T::BootFallbackNotice,
            "1.Unable to detect any drive, flash will be continued at next boot\n"
            "2.System must be completed off, please turn power on manually\n",
            nullptr, nullptr},
    TextRow{T::BootFallbackFailed,
            "1.Unable to detect any drive, flash can NOT be continued at next boot\n"
            "2.Nothing has been changed on this system\n",
            nullptr, nullptr},
};

// kTable's length is deduced from its initializer, and Count_ is the last enumerator, so its value
// is the number of real ids; an id added without a row, or a row added without an id, changes one
// count but not the other and stops the build here.
static_assert(kTable.size() == static_cast<std::size_t>(TextId::Count_), "one row per text id");

// Evaluated only at compile time by the static_assert below; it checks that position i holds the
// row whose id converts to i, which is what lets Text index kTable by the id instead of searching
// for it.
constexpr bool RowsInIdOrder() {
    // A swap of neighbouring rows keeps the size check true but fails here: with MainTo (id 9) and
    // MainMessage (id 10) exchanged, kTable[9].id converts to 10, and the function returns false
    // at index 9.
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (static_cast<std::size_t>(kTable[i].id) != i) return false;
    }
    // Reached only when every position matched its id, so the two asserts together make every
    // TextId below Count_ a valid index that lands on its own row.
    return true;
}
static_assert(RowsInIdOrder(), "rows are listed in TextId order");

}  // namespace

// Values other than 1 and 2, including 0, negatives and any larger number, give English, so no
// option value is rejected; for example, LanguageOf(3) and LanguageOf(-1) both return English.
Language LanguageOf(int optionValue) {
    switch (optionValue) {
        // The accepted values match the enumerators' own values (TraditionalChinese = 1, Japanese
        // = 2), so for 0, 1 and 2 the mapping equals a plain cast, while other values are folded
        // to English instead of producing an enumerator outside the three.
        case 1: return Language::TraditionalChinese;
        case 2: return Language::Japanese;
        default: return Language::English;
    }
}

// The span views the static array itself, so it stays valid for the whole run and needs no copy;
// because rows are in TextId order, TextTable()[static_cast<std::size_t>(id)] is the row for id.
std::span<const TextRow> TextTable() { return kTable; }

// The index is used without a bounds check, so id must be one of the real enumerators below
// Count_; Count_ itself would index one past the last row.
std::string_view Text(TextId id, Language language) {
    // The id's underlying uint16_t value becomes the array index; this lookup is correct only
    // because the static_asserts above tie row i to id i.
    const TextRow& row = kTable[static_cast<std::size_t>(id)];
    // English is both the default and the fallback: it is kept for English, for a null
    // translation, and for any language value outside the three cases. For example,
    // Text(CaptionWarning, Japanese) gives "Warning" because that row's Japanese column is null.
    const char* text = row.english;
    // The switch has no default branch, so a Language value cast from an integer outside 0 to 2
    // matches no case and leaves the English text in place.
    switch (language) {
        case Language::English: break;
        // For example, CaptionConfirmation has a Chinese column but a null Japanese one, so a
        // Chinese run gets the translation while a Japanese run gets "Confirmation".
        case Language::TraditionalChinese:
            if (row.chinese != nullptr) text = row.chinese;
            break;
        // A column that repeats the English text still counts as a translation: UpdateCfmLabel5
        // stores "Version" in the Japanese column, and ShowMsgCaption stores "Warning" in all
        // three columns, so every language gets the same bytes there.
        case Language::Japanese:
            if (row.japanese != nullptr) text = row.japanese;
            break;
    }
    // The view points at a string literal with static storage, so it never dangles; its length is
    // measured up to the first NUL, so "Done." gives 5, and embedded "\n" or "\r" characters stay
    // part of the text.
    return text;
}

// Copies the chosen view into an owning std::string for callers that need to keep or extend the
// text; the bytes are unchanged, so Chinese and Japanese results are still UTF-8.
std::string Str(TextId id, Language language) { return std::string(Text(id, language)); }

}  // namespace common
