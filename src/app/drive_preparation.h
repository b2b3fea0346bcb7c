#pragma once
// Bringing a drive into a defined state before its firmware is written: no disc inside, tray
// closed, no background formatting, spindle stopped. Depending on the edition it asks the user to
// confirm the update or to let the disc be ejected; installer runs refuse to go on when a disc or
// an open tray is found. Runs on the user-interface thread on the drive's own drive object.

#include <string>

#include "app/run_context.h"
#include "app/update_window.h"
#include "atapi/atapi_device.h"
#include "common/texts.h"

namespace app {

class DrivePreparation {
public:
    // `window` is the main window, whose status line the preparation writes and over which its
    // dialogs show.
    DrivePreparation(RunContext& context, PreparationWindow& window) : context_(context), window_(window) {}

    // Prepares the drive selected in `device`. `newRevision` and `oldRevision` are shown in the
    // confirmation of editions 1, 9 and 11. False when the run ended here (installer refusals,
    // declined confirmation).
    bool Prepare(atapi::AtapiDevice& device, const std::string& newRevision, const std::string& oldRevision);

    // Edition 10 with "/STAYCLOSED" met a disc: the drive object already reports the failure and
    // the worker is to end at once.
    bool StayClosedHit() const { return stayClosedHit_; }

    // A run that cannot ask its user gave up on a disc or tray that never came right: the drive
    // object reports the failure and the worker is to end at once, as after StayClosedHit.
    bool GaveUp() const { return gaveUp_; }

    // The drive is not to be written: its worker ends at once and reports the failure.
    bool DriveFailed() const { return stayClosedHit_ || gaveUp_; }

    // How long a run that cannot ask (silent, unattended, closing its messages by itself, or with
    // nobody at its message back-end) keeps
    // repeating the disc-and-tray pass, by the clock and by passes, before the drive fails.
    static constexpr double kUnaskedPassSeconds = 600;
    static constexpr int kUnaskedPasses = 10;

private:
    enum class PassEnd { Again, Done, StayClosed };

    bool CanAskUser() const;
    void GiveUp();

    bool InstallerModeRefuses();
    // Returns false when the preparation ends after the pass (a disc met with "/STAYCLOSED").
    bool CheckDiscAndTray();
    PassEnd DiscAndTrayPass();
    bool ConfirmAndEject(const std::string& newRevision, const std::string& oldRevision);
    void StopBackgroundFormat();
    void TrayOutBeforeWrite();

    void Status(common::TextId text);
    void Notice(common::TextId text);
    void EndRun(std::int32_t exitCode, const char* logCode);

    RunContext& context_;
    PreparationWindow& window_;
    atapi::AtapiDevice* device_ = nullptr;
    bool slotLoader_ = false;
    bool stayClosedHit_ = false;
    bool gaveUp_ = false;
};

}  // namespace app
