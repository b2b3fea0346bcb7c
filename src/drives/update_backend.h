#pragma once
// The drive back-end of a run: how the program reaches the drives, lists them and writes their
// firmware. Exactly one is active for the whole run: the storage stack (`StorageBackend`), the
// kernel driver on the IDE channels or the port level. All of them keep their drives as
// DriveInfo records; this interface gives the list, the rules and the update command what
// differs between them, and `Traits` says which of the update's steps a back-end has.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atapi/atapi_device.h"
#include "atapi/drive_info.h"
#include "atapi/parser.h"
#include "atapi/thread_parameter.h"

namespace drives {

// The properties in which the back-ends differ.
struct BackendTraits {
    // The flash worker reports percent and step texts while it writes; without it the window's
    // timer moves the progress bar.
    bool reportsProgress = false;
    // The drive's boot-code version can be read before the update (the boot code choice and the
    // power-cycle check).
    bool hasBootVersion = false;
    // The drive's flash can be read back and compared with an image (a half-written drive is
    // recognised and offered a repair).
    bool canReadBack = false;
    // Each drive of an update gets a drive object of its own and the disc-and-tray preparation
    // before its worker starts; several drives can be updated at once.
    bool preparesDrive = false;
    // The update writes the drive selected in the back-end, one per update: automatic runs take
    // the first listed drive that may receive the firmware.
    bool writesSelectedDrive = false;
    // Revisions can be read in their long (7-character) form.
    bool longRevisions = false;
    // A list line names the unit by its port base and drive select.
    bool linesShowPort = false;
    // A unit that reports itself "ABNORMAL" (a flash left unusable) may always be written.
    bool writesAbnormalUnits = false;
    // How the back-end reaches the drives, in a backup's description.
    const char* name = "";
};

// A drive's last update as its back-end judged it: the back-end's result code (0 success) and a
// short English text of it, for the run's report.
struct UpdateResultDetail {
    std::int32_t code = 0;
    std::string text;
};

// One line of the run log.
using LogSink = std::function<void(std::string_view line)>;

class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;

    virtual const BackendTraits& Traits() const = 0;

    // ---- The drives ---------------------------------------------------------------------
    // The number of drives the list walks by ordinal.
    virtual int DriveCount() = 0;

    // The drive of ordinal n (0 .. DriveCount() - 1); null for a record the back-end does not
    // return (an absent slot or position).
    virtual atapi::DriveInfo* DriveByOrdinal(int n) = 0;

    // What a list line stores for the drive of ordinal n: the slot (storage stack), the ordinal
    // (port level) or the IDE position channel x 2 + unit (kernel driver).
    virtual std::uint32_t EntryOf(int n, const atapi::DriveInfo& drive) = 0;

    // The drive a stored entry stands for, without selecting it; null when there is none.
    virtual atapi::DriveInfo* DriveByEntry(std::uint32_t entry) = 0;

    // Selects the drive of a stored entry for commands and returns its record; null when there
    // is none. A drive that cannot be opened still returns its record.
    virtual atapi::DriveInfo* SelectEntry(std::uint32_t entry) = 0;

    // The 16-bit port base of the device of ordinal n; only the port level has one.
    virtual std::uint16_t PortBase(int) { return 0; }

    // The matched-drive count: drives both present and updatable, over the drives by ordinal.
    virtual int EligibleCount();

    // The drive object through which the matching rules send their own commands (OEM tag, bus,
    // family, strap and tag rules, flash read-back); only the storage stack has one, and the
    // rules that need it pass on the other back-ends.
    virtual atapi::AtapiDevice* RuleDevice() { return nullptr; }

    // The system error of the last failed attempt to open a drive (the administrator check).
    virtual std::uint32_t LastOpenError() const { return 0; }

    // ---- An update ----------------------------------------------------------------------
    // A drive object of its own for the drive of `entry`, selected; only back-ends that prepare
    // their drives make one (the others answer null). `log` gets the steps "SP=2" and "SP=3"
    // when given.
    virtual std::unique_ptr<atapi::AtapiDevice> OpenDrive(std::uint32_t, const atapi::DeviceSettings&,
                                                          const LogSink&) {
        return nullptr;
    }

    // The record of the drive an update writes: the list's record of the drive `device` has
    // selected, or the drive selected in the back-end. Null when there is none.
    virtual const atapi::DriveInfo* UpdateTarget(const atapi::AtapiDevice* device) = 0;

    // Starts the flash worker for the drive. `settings` is the worker record as the update
    // command filled it (image, image slot, options); each back-end hands on what its path
    // uses, and `progress` when it reports progress. Everything `settings` points to stays
    // alive until the worker's end event has run.
    virtual void StartUpdate(atapi::AtapiDevice* device, const atapi::_STRUCT_THREAD_PARAMETER& settings,
                             atapi::UpdateProgress& progress, atapi::ParserContext worker) = 0;

    // After the worker's end: false when the drive does not carry the new firmware; a failed
    // drive adds its line to `failedDrives`. A back-end with a result code of its own logs it.
    virtual bool CollectOutcome(atapi::AtapiDevice* device, std::string& failedDrives) = 0;

    // After the worker's end, the result code CollectOutcome judges by, and its text. Sends nothing.
    virtual UpdateResultDetail ResultDetail(const atapi::AtapiDevice* device) const = 0;

    // Reads the drives again after an update: all of them, or the drive of the selected entry.
    virtual void Reidentify(bool allDrives, std::optional<std::uint32_t> selectedEntry) = 0;

    // Closes the selected drive so that the device manager can restart it; false when the
    // back-end has no such drive. `driveIndex` is the index the device manager knows it by.
    virtual bool ReleaseForRestart(int&) { return false; }

    // ---- The whole flash (firmware backup and restore) --------------------------------------
    // Reads the whole flash of the drive an update is about to write (the drive `device` has
    // selected, or the drive selected in the back-end) through the back-end's own read path into
    // `flash`. False, with `failure` saying why, when it cannot be read whole; a back-end without
    // a read path says so.
    virtual bool ReadWholeFlash(atapi::AtapiDevice* device, std::vector<std::uint8_t>& flash, std::string& failure);
};

// The worker record of a back-end that writes its selected drive: the image and its length (and
// whether it came from outside the program, so that it is not unscrambled), the image slot's table
// and revision sum, the new revision, the command log and the progress; none of the storage
// stack's options.
atapi::_STRUCT_THREAD_PARAMETER SelectedDriveRecord(const atapi::_STRUCT_THREAD_PARAMETER& settings,
                                                    atapi::UpdateProgress& progress);

}  // namespace drives
