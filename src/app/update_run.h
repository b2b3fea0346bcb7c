#pragma once
// One update of the main window, from its Update command to the end of its last flash worker:
// which drives receive the firmware, the confirmations, one drive object per drive,
// the drive preparation, the external flash profile, one flash worker per drive, and the
// completion once every worker has ended (app::UpdateCompletion). It reaches the window only
// through app::UpdateWindow.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "app/update_completion.h"
#include "app/update_window.h"
#include "atapi/atapi_device.h"
#include "atapi/drive_info.h"
#include "atapi/thread_parameter.h"
#include "common/config_decoder.h"

namespace app {

inline constexpr std::size_t kExternalProfileSize = 16384;

class UpdateRun {
public:
    UpdateRun(RunContext& context, UpdateWindow& window);

    // The Update command. It returns once the workers run; the last one's end completes the update.
    void Start();

    // ---- The state of the update (read by the window, the wizard and tests) ---------------------
    // Drives chosen by the last command.
    std::int32_t DrivesToUpdate() const { return state_.drivesToUpdate; }
    // Workers that have not ended yet.
    std::int32_t RunningWorkers() const { return state_.runningWorkers; }
    // From the first worker record until the update is done.
    bool Running() const { return state_.updateRunning; }
    // The drive needs a power cycle after the update (the user confirmed it).
    bool PowerCycleRequired() const { return state_.powerCycleRequired; }
    // The completion found every drive updated.
    bool AllSucceeded() const { return state_.allSucceeded; }
    // The update completed successfully.
    bool Done() const { return state_.updateDone; }
    const UpdateSlot& Slot(int index) const { return state_.slots[static_cast<std::size_t>(index)]; }
    // Workers started by the current update command.
    int WorkersStarted() const { return workersStarted_; }
    // "xprofile.bin" as the last drive preparation read it; empty when there was none.
    std::span<const std::uint8_t> ExternalProfile() const {
        return std::span<const std::uint8_t>(externalProfile_.data(), static_cast<std::size_t>(externalProfileLength_));
    }

    // A second copy of the program noticed the first while this update runs: the run ends after
    // the completion.
    void EndWhenCompleted() { endWhenCompleted_ = true; }
    // The window goes: waits until every running worker has ended; their end events only count from here.
    void WaitForWorkers();
    // Lets go of every slot's drive object and image.
    void ReleaseSlots();

private:
    bool ChooseAllDrives();
    bool ChooseFirstDrive();
    bool ChooseSelectedDrive();
    bool ConfirmKnownRevision(bool autoCloseConsent, bool& consent);
    void AddSlot(int driveSlot, bool logSteps);
    void TakeImage(UpdateSlot& slot, const common::ImageSlot& image, int slotNumber);
    void NoDriveChosen();
    bool StartDrive(int slot);
    bool PrepareDrive(UpdateSlot& slot, const atapi::DriveInfo& drive, const common::ImageSlot& image);
    void StartWorker(UpdateSlot& slot);
    void LoadExternalProfile();
    void WorkerEnded();
    void Complete();

    RunContext& context_;
    UpdateWindow& window_;
    common::FlashOptions& options_;
    UpdateState state_;
    UpdateCompletion completion_;
    atapi::_STRUCT_THREAD_PARAMETER parameter_{};
    std::array<std::uint8_t, kExternalProfileSize> externalProfile_{};
    std::int32_t externalProfileLength_ = 0;
    bool startingWorkers_ = false;
    bool inStart_ = false;  // the command is being chosen and prepared (the window answers meanwhile)
    bool windowGoing_ = false;
    bool endWhenCompleted_ = false;
    bool choiceSetExitCode_ = false;  // choosing the drives turned one away with an exit code
    int workersStarted_ = 0;
};

}  // namespace app
