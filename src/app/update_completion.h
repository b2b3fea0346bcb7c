#pragma once
// The end of an update, after its last flash worker has ended: the outcome of every drive, the
// drives identified again and the list rebuilt, then the result by edition: the success message,
// the power-off notice, the restart and reboot dialogs or the restart itself, the device restart,
// the failure message, and the exit code.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/run_context.h"
#include "app/update_window.h"
#include "atapi/atapi_device.h"

namespace app {

inline constexpr int kUpdateSlots = 16;

// A drive being updated: its own drive object and image copy. The worker borrows both until its
// end event has run.
struct UpdateSlot {
    std::unique_ptr<atapi::AtapiDevice> device;
    std::vector<std::uint8_t> image;
    std::string newRevision;  // the image slot's NEW_FWn text, which the worker compares with
};

// What an update command leaves for its completion, and what the completion finds.
struct UpdateState {
    std::int32_t drivesToUpdate = 0;
    std::int32_t runningWorkers = 0;
    bool updateRunning = false;
    bool powerCycleRequired = false;
    bool allSucceeded = false;
    bool updateDone = false;
    std::array<UpdateSlot, kUpdateSlots> slots;
};

class UpdateCompletion {
public:
    UpdateCompletion(RunContext& context, UpdateWindow& window, UpdateState& state);

    // The whole completion; the run may end in it (Terminate).
    void Run();

private:
    void CollectOutcomes(std::string& failedDrives);
    void ReidentifyDrives();
    void UpdateSucceeded();
    void UpdateFailed(const std::string& failedDrives);
    void ShowSuccessMessage();
    void ShowRebootDialog(bool autoClose);
    void ShowRestartDialog();
    void RestartDeviceIfAsked();
    void WaitResponsive(double seconds);

    RunContext& context_;
    UpdateWindow& window_;
    UpdateState& state_;
    common::FlashOptions& options_;
};

}  // namespace app
