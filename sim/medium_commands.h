#pragma once
// The tray, the disc and the standard commands about them: TEST UNIT READY, START STOP UNIT,
// PREVENT ALLOW MEDIUM REMOVAL, GET EVENT STATUS NOTIFICATION, GET CONFIGURATION, MODE SENSE(10)
// page 2Ah, READ DISC INFORMATION and CLOSE TRACK/SESSION.

#include <cstdint>

#include "sim/command_family.h"
#include "sim/drive_core.h"

namespace sim {

struct MediumState {
    bool trayOpen = false;
    bool discPresent = false;
    bool prevent = false;            // PREVENT ALLOW with the persistent bit clear
    bool persistentPrevent = false;  // with the persistent bit set
    BackgroundFormat format = BackgroundFormat::None;
    double readyAt = 0.0;  // a loaded disc spins up until then
};

class MediumCommands final : public CommandFamily {
public:
    explicit MediumCommands(DriveCore& core);

    Completion Execute(const Command& command) override;
    void Reset() override;

    const MediumState& state() const { return state_; }

    // What a person does to the drive.
    void InsertDisc();   // places a disc in the drive (on the open tray, or into the slot)
    void RemoveDisc();   // takes the disc out (from the open tray, or out of the slot)
    void PushTray();     // closes the tray by hand
    void PullTray();     // opens the tray (the eject button)

    bool Locked() const;

private:
    Completion TestUnitReady();
    Completion StartStopUnit(const Command& command);
    Completion PreventAllow(const Command& command);
    Completion GetEventStatus(const Command& command);
    Completion GetConfiguration(const Command& command);
    Completion ModeSense(const Command& command);
    Completion ReadDiscInformation(const Command& command);
    Completion CloseTrack(const Command& command);
    // Not ready, no medium or ready, as TEST UNIT READY would answer.
    Completion MediumReadiness();
    std::uint16_t CurrentProfile() const;
    bool Slot() const { return core_.config().loader == LoadingMechanism::Slot; }

    DriveCore& core_;
    MediumState state_;
};

}  // namespace sim
