/*
 * Runs the port back-end from detection to update. CreatePortAccess builds the port access, the
 * PortAtapi layer on top of it and the device manager, all from the seams. DetectDrives then
 * probes the legacy channels and each listed controller's command range into the records, and
 * SelectDrive picks one of them. Update and ReadChip reach that unit's chip through ReachChip and
 * hand the work to a SerialFlash built on the engine's serial state, which this object owns and
 * shares with PortAtapi. The last failure is kept for ResultCode.
 */
#include "lowlevel/serial_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "atapi/hi_timer.h"
#include "lowlevel/serial_flash.h"
#include "lowlevel/wait_timings.h"

namespace lowlevel {

using os::ControllerKind;
using os::ControllerPorts;
using os::IoRange;

namespace {

// Set by each construction and cleared only by the destructor of the object it still points at, so
// destroying an older object leaves a newer one current.
TSerialDriver* current = nullptr;

// A usable command range spans exactly eight ports, such as 0x1F0 to 0x1F7.
constexpr std::uint64_t kCommandRangeLength = 8;

// Copies at most capacity - 1 bytes and terminates the copy; capacity must be at least 1.
void CopyText(char* target, std::size_t capacity, const char* source, std::size_t count) {
    const std::size_t n = std::min(count, capacity - 1);
    std::memcpy(target, source, n);
    target[n] = '\0';
}

}  // namespace

TSerialDriver::TSerialDriver(SerialDriverSeams seams) : seams_(std::move(seams)) {
    engine_.ResetEngine(false);
    current = this;
}

TSerialDriver::~TSerialDriver() {
    // Re-enumeration runs only when a device manager was made, and the wait gives the system time
    // before the port objects are released.
    if (deviceManager_) {
        deviceManager_->ReenumerateControllers();
        atapi::HiTimer(seams_.clock).WaitSeconds(kReenumerationWaitSeconds);
    }
    // The ATAPI layer is released first because it was built on the port access it refers to.
    atapi_.reset();
    deviceManager_.reset();
    ports_.reset();
    if (current == this) current = nullptr;
}

TSerialDriver* TSerialDriver::Current() { return current; }

bool TSerialDriver::CreatePortAccess() {
    std::string failure;
    // The seam writes its reason into failure; without a seam there is no port access at all.
    ports_ = seams_.createPortAccess ? seams_.createPortAccess(failure) : nullptr;
    if (!ports_) {
        portFailure_ = failure.empty() ? "the port access could not be made" : failure;
        return false;
    }
    // A port access that exists but cannot reach the ports keeps the seam's reason, which may be
    // empty.
    portFailure_ = ports_->Usable() ? "" : failure;
    // Made even over an unusable port access; PortAccessUsable tells the two cases apart.
    atapi_ = std::make_unique<PortAtapi>(*ports_, seams_.clock, engine_);
    deviceManager_ = seams_.createDeviceManager ? seams_.createDeviceManager() : nullptr;
    return deviceManager_ != nullptr;
}

bool TSerialDriver::PortAccessUsable() const { return ports_ && ports_->Usable(); }

void TSerialDriver::DetectDrives(bool removeCdRoms) {
    if (removeCdRoms && deviceManager_) deviceManager_->RemoveCdRomDevices();
    records_.fill(PortDriveRecord{});
    driveCount_ = 0;
    // Without a device manager or ATAPI layer the records stay empty, and the controller and
    // adapter counts keep their old values.
    if (!deviceManager_ || !atapi_) return;
    ProbeChannel(kPrimaryChannel);
    ProbeChannel(kSecondaryChannel);
    // Legacy bases are skipped for hard-disk controllers because the two channel probes above
    // already covered them; adapter ranges are probed whatever their base.
    controllerCount_ = ProbeControllers(ControllerKind::HardDiskController, true);
    adapterCount_ = ProbeControllers(ControllerKind::ScsiAdapter, false);
    // With no drive found, the old selection is kept, but UnitSelected rejects it because it is no
    // longer below the drive count.
    if (driveCount_ > 0) SelectDrive(0);
}

void TSerialDriver::ProbeChannel(std::uint16_t base) {
    // The slave is probed first, so on a channel with two units the slave gets the lower record
    // index.
    Probe(base, kSlaveSelect);
    Probe(base, kMasterSelect);
}

int TSerialDriver::ProbeControllers(ControllerKind kind, bool skipLegacy) {
    std::vector<ControllerPorts> listed;
    const int count = deviceManager_->ListControllers(kind, listed);
    // A controller whose ranges could not be read comes without ranges and is skipped.
    for (const ControllerPorts& controller : listed) {
        for (const IoRange& range : controller.commandRanges) {
            // The first test keeps the subtraction from wrapping on a reversed range; any length
            // other than eight ports is skipped.
            if (range.end < range.base || range.end - range.base + 1 != kCommandRangeLength) continue;
            if (skipLegacy && (range.base == kPrimaryChannel || range.base == kSecondaryChannel)) continue;
            ProbeChannel(static_cast<std::uint16_t>(range.base));
        }
    }
    return count;
}

// A unit found after the sixteenth record has no place to go and is left out.
void TSerialDriver::Probe(std::uint16_t base, std::uint8_t driveSelect) {
    std::array<char, 256> identity{};
    if (!atapi_->ProbeDevice(base, driveSelect, identity)) return;
    // Tested after the probe, so a unit beyond the last slot is still probed but not kept.
    if (driveCount_ >= atapi::kDriveSlots) return;
    PortDriveRecord& record = records_[static_cast<std::size_t>(driveCount_++)];
    // Bounded by the buffer, so an identity without a terminator counts as 256 bytes.
    const std::size_t length = strnlen(identity.data(), identity.size());
    CopyText(record.info.identity, sizeof record.info.identity, identity.data(), length);
    const auto part = [&](std::size_t from, std::size_t count, char* target, std::size_t capacity) {
        // Clamps each slice to the identity's length. With a 20-byte identity the product gets
        // bytes 8 to 19, and the revision at 24 becomes an empty string.
        CopyText(target, capacity, identity.data() + std::min(from, length), from < length ? std::min(count, length - from) : 0);
    };
    part(0, 8, record.info.vendor, sizeof record.info.vendor);
    part(8, 16, record.info.product, sizeof record.info.product);
    part(24, 4, record.info.revision, sizeof record.info.revision);
    record.basePort = base;
    // 1 for the slave select and 0 for the master; ReachChip turns it back into the select.
    record.info.lun = driveSelect == kSlaveSelect ? 1 : 0;
    record.info.present = true;
}

const PortDriveRecord* TSerialDriver::DriveAt(int index) const {
    if (index < 0 || index >= driveCount_) return nullptr;
    const PortDriveRecord& record = records_[static_cast<std::size_t>(index)];
    return record.info.present ? &record : nullptr;
}

bool TSerialDriver::SelectDrive(int index) {
    if (index < 0 || index >= driveCount_) return false;
    selected_ = index;
    return true;
}

const PortDriveRecord* TSerialDriver::SelectedDrive() const { return DriveAt(selected_); }

void TSerialDriver::SetImage(const std::uint8_t* image, std::uint32_t length) {
    engine_.serial.image = image;
    engine_.serial.imageLength = length;
}

void TSerialDriver::SetProgress(atapi::UpdateProgress* progress) {
    // A null progress clears both callbacks; otherwise each callback forwards to the
    // UpdateProgress, which must outlive its use.
    progress_ = progress == nullptr ? std::function<void(int)>() : [progress](int percent) { progress->Percent(percent); };
    status_ = progress == nullptr ? std::function<void(const std::string&)>()
                                  : [progress](const std::string& text) { progress->Status(text); };
}

void TSerialDriver::Status(const char* text) {
    if (status_) status_(text);
}

bool TSerialDriver::Fail(SerialResult code) {
    result_ = static_cast<std::int32_t>(code);
    return false;
}

// The steps before the chip can be reached: the unit's channel and select, unit attention
// cleared, the unlock, flash mode, and the chip identified. False, with the result code set, when
// the chip cannot be reached; a unit left in flash mode has been taken out of it again.
bool TSerialDriver::ReachChip(SerialFlash& chip) {
    result_ = 0;
    Status("Initial variable ...");
    engine_.ResetEngine(true);
    const PortDriveRecord& record = records_[static_cast<std::size_t>(selected_)];
    engine_.basePort = record.basePort;
    // A base port of zero means the record was never filled by a probe.
    if (engine_.basePort == 0) return Fail(SerialResult::NoBasePort);
    engine_.driveSelect = record.info.lun != 0 ? kSlaveSelect : kMasterSelect;
    engine_.commandTimeout = static_cast<float>(kUpdateCommandTimeout);

    Status("Clear unit attention ...");
    // The outcomes of the unit-ready wait and the unlock are not checked; only entering flash mode
    // can stop the run here.
    atapi_->WaitUnitReady(kUnitReadySeconds, kUnitReadyPauseMilliseconds);
    Status("Unlock low level flash ...");
    atapi_->UnlockLowLevelFlash();
    Status("Entering flash mode ...");
    // A unit that is not in flash mode gets nothing more, not even the leave command.
    if (!atapi_->EnterFlashMode()) return Fail(SerialResult::FlashModeRefused);

    Status("Checking flash type ...");
    if (!atapi_->SelectFlashProtocol([&chip] { return chip.Identify(); })) {
        // The result code is set before leaving flash mode, and the leave command's outcome does
        // not change it.
        Fail(SerialResult::ChipNotIdentified);
        Status("Leaving flash mode ...");
        atapi_->LeaveFlashMode();
        return false;
    }
    return true;
}

bool TSerialDriver::Update() {
    if (!UnitSelected()) return Fail(SerialResult::NoUnitSelected);
    // The chip works on the engine's serial state, so it programs the image set by SetImage.
    SerialFlash chip(*atapi_, engine_.serial, seams_.clock);
    chip.SetProgressCallback(progress_);
    if (!ReachChip(chip)) return false;
    Status("Updating ...");
    const bool programmed = chip.Program();
    Status("Leaving flash mode ...");
    // Flash mode is left whether or not programming succeeded, and only then is the chip's result
    // code copied.
    atapi_->LeaveFlashMode();
    if (!programmed) return Fail(chip.ResultCode());
    return true;
}

bool TSerialDriver::ReadChip(std::vector<std::uint8_t>& contents) {
    contents.clear();
    if (!UnitSelected()) return Fail(SerialResult::NoUnitSelected);
    SerialFlash chip(*atapi_, engine_.serial, seams_.clock);
    if (!ReachChip(chip)) return false;
    Status("Reading ...");
    // The read itself reports no failure, so true only means the chip was reached.
    chip.ReadChip(contents);
    Status("Leaving flash mode ...");
    atapi_->LeaveFlashMode();
    return true;
}

}  // namespace lowlevel
