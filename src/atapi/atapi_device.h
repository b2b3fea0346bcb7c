#pragma once
// The program's handle on the optical drives the operating system's storage stack exposes. At
// construction it finds every CD/DVD drive, fills a table of sixteen DriveInfo records and reads
// each drive's identity; afterwards it opens one drive at a time. Selecting a drive picks its
// transport once, the SCSI pass-through (NT family) or ASPI (95/98/ME family), and every command
// goes through SendCdb over it. On top of it sit the standard commands (StandardCommands), the
// readiness waits (DriveReadiness), the firmware's own commands (VendorCommands), the firmware
// transfer (FirmwareWriter, with ProfileDownload) and the other download protocols
// (AlternativeDownloads); the drives are found by a DriveScan.
//
// One class, several files: atapi_device.cpp (construction, the drive table, selection,
// identity), atapi_device_identity.cpp (extended inquiry, flash identification, boot version),
// atapi_device_send.cpp (SendCdb), atapi_device_answers.cpp (the kept answers), and
// atapi_environment.cpp (the services of the running system).
//
// Not thread-safe: one thread uses an object at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "atapi/cdb_templates.h"
#include "atapi/command_status.h"
#include "atapi/drive_info.h"
#include "atapi/drive_readiness.h"
#include "atapi/drive_scan.h"
#include "atapi/firmware_writer.h"
#include "atapi/hi_timer.h"
#include "atapi/standard_commands.h"
#include "atapi/transport.h"
#include "atapi/vendor_commands.h"
#include "os/aspi.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/scsi_transport.h"

namespace common {
class OSInfo;
}

namespace atapi {

class DriveAnswers;

inline constexpr std::uint32_t kDeviceBufferSize = 64 * 1024;
inline constexpr std::int16_t kNoSlotSelected = 127;
inline constexpr std::int16_t kSlotOpenFailed = -1;
inline constexpr int kIdentityTries = 10;             // per drive, during the scan
inline constexpr int kIdentityWaitTries = 1000;       // WaitIdentity, after flashing
inline constexpr double kIdentityWaitSeconds = 5 * 60;  // ... and at most this long

// What the drive object learns about the running system.
struct SystemFacts {
    bool isNT = true;    // the NT family: the SCSI pass-through; otherwise ASPI
    bool wow64 = false;  // a 32-bit process on 64-bit Windows
};

// The operating-system services a drive object uses.
struct AtapiEnvironment {
    os::StorageSystem& storage;
    os::AspiLibrary& aspi;
    os::Clock& clock;
    SystemFacts facts;
    ErrorBoxCallback showError;
    // What the drives answered, kept for the run and shared by its drive objects; null: every
    // command goes to the drive.
    DriveAnswers* answers = nullptr;
};

// The running system's storage stack, ASPI, clock and facts (the facts from an OSInfo of the
// real system on Windows; elsewhere the NT family without WOW64).
AtapiEnvironment SystemEnvironment();

// The facts as an OSInfo tells them.
SystemFacts FactsOf(common::OSInfo& info);

// A drive's identity as INQUIRY (and the vendor revision command) tell it.
struct DriveIdentity {
    char vendor[9] = {};
    char product[17] = {};
    char revision[5] = {};
    char extendedRevision[8] = {};
    char vendorSpecific[17] = {};
};

// How a drive object traces and identifies.
struct DeviceSettings {
    os::AppendFile* trace = nullptr;  // the command trace's sink; null for no trace
    bool extendedRevisions = false;   // every identity read also fetches the 7-character vendor revision
};

class AtapiDevice {
public:
    // Finds the drives at once, through `environment` (the running system's is SystemEnvironment()).
    explicit AtapiDevice(const AtapiEnvironment& environment, DeviceSettings settings = {});
    ~AtapiDevice();

    AtapiDevice(const AtapiDevice&) = delete;
    AtapiDevice& operator=(const AtapiDevice&) = delete;

    // ---- Drive table and selection -------------------------------------------------------
    void EnumerateDrives();
    std::uint16_t DriveCount() const { return driveCount_; }
    // The slot's record when the slot is below the count and present; null otherwise.
    DriveInfo* DriveAt(int slot);
    const DriveInfo* DriveAt(int slot) const;
    const DriveInfo* CurrentDrive() const;
    std::int16_t CurrentIndex() const { return currentSlot_; }
    // Opens the drive of `slot` (-1: the current slot), closing the previous one. A slot that is
    // not present answers false and leaves the previous selection as it was.
    bool SelectDrive(int slot);
    void CloseDrive();

    // ---- Commands ------------------------------------------------------------------------
    // Sends one 12-byte command. Data in lands in the reply buffer; data out comes from the
    // payload buffer; `length` is at most 65536. The outcome is kept in Status().
    bool SendCdb(const Cdb& cdb, os::DataDirection direction, std::uint32_t length);
    std::uint8_t* ReplyBuffer() { return reply_.data.get(); }
    std::uint8_t* PayloadBuffer() { return payload_.data.get(); }
    std::uint32_t ReplyBufferSize() const { return reply_.size; }
    std::uint32_t PayloadBufferSize() const { return payload_.size; }
    const CommandStatus& Status() const { return status_; }
    // Records a command that cannot be sent at all as the last command, failed, and answers false.
    bool RefuseCommand(const Cdb& cdb);
    std::uint32_t LastSystemError() const { return lastSystemError_; }
    std::uint32_t LastOpenError() const { return lastOpenError_; }

    // Reads the selected drive's identity into the current identity (standard INQUIRY, and the
    // vendor revision with extended revisions). False when INQUIRY fails or names nobody.
    bool ReadIdentity();
    // ReadIdentity up to 1000 times, then copies the identity into the current slot's record.
    // Asks the drive itself, never what was kept of its earlier answers.
    bool WaitIdentity();
    // Drops what was kept of the selected drive's answers, so that the next reads reach it (its
    // identity after an update, which may have changed it).
    void ForgetAnswers();
    // While set, flash reads (DF 83, READ BUFFER of the flash buffer) go to the drive even when
    // an answer is kept: comparisons of the flash with an image must see what the drive holds now.
    void SetFlashFromDrive(bool fromDrive) { flashFromDrive_ = fromDrive; }
    // IOCTL_STORAGE_QUERY_PROPERTY on the drive of `root` with the caller's 40-byte block.
    bool QueryStorageProperty(const std::string& root, std::span<std::uint8_t, 40> block);

    // The selected drive's identity.
    const DriveIdentity& CurrentIdentity() const { return current_; }

    os::Clock& Clock() const { return clock_; }
    bool Wow64() const { return wow64_; }
    bool NoDataWorkaround() const { return noDataWorkaround_; }
    bool AspiInUse() const { return aspiInUse_; }
    bool ExtendedRevisions() const { return extendedRevisions_; }

    // ---- Command trace -------------------------------------------------------------------
    // Writes `message` to `sink` (nothing without one); after a failed command, or for the
    // marker "CDB_LOG", also the command line of the last command.
    void Trace(os::AppendFile* sink, std::string_view message) const;
    void SetTraceSink(os::AppendFile* sink) { traceSink_ = sink; }

    // ---- Commands and what is built on them --------------------------------------------
    StandardCommands Commands() { return StandardCommands(*this); }
    // The firmware's own commands, sent through this drive object (vendor_commands.h).
    VendorCommands Vendor() { return VendorCommands(*this); }
    DriveReadiness Readiness() { return DriveReadiness(*this); }
    // The firmware transfer, whose write attempt indicator outlives a transfer.
    FirmwareWriter& Writer() { return writer_; }
    // DF 83 reads 128 bytes of a memory space; the flash is memory space 0xFF.
    static constexpr std::uint8_t kFlashMemorySpace = 0xFF;
    static constexpr std::uint32_t kFlashBlockLength = 128;

    // The flash identification in reply bytes 0..3: from the extended inquiry when it carries
    // one, otherwise from DF 11.
    bool ReadFlashId();
    // INQUIRY of 240 bytes with control 0x40; accepted when the format tag and the length fit.
    bool ExtendedInquiry();
    // The drive's boot firmware version (four characters), from the extended inquiry or found in
    // the flash; empty when neither has it.
    std::string ReadBootVersion();
    std::uint16_t BigEndian16(std::uint32_t offset) const;

    // The outcome byte of the drive's update (kUpdateSuccess, ...), kept for the completion.
    std::uint8_t UpdateResult() const { return updateResult_; }
    void SetUpdateResult(std::uint8_t result) { updateResult_ = result; }

private:
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t size = 0;  // 0 when it could not be allocated
    };

    bool NoDataCommandsLost();

    // Sending (atapi_device_send.cpp).
    bool SendThroughTransport(const Cdb& cdb, os::DataDirection direction, std::uint32_t length);
    // SendThroughTransport through the run's kept answers (atapi_device_answers.cpp).
    bool SendKeepingAnswers(const Cdb& cdb, os::DataDirection direction, std::uint32_t length);

    // Operating-system services.
    os::StorageSystem& storage_;
    os::Clock& clock_;
    SystemFacts facts_;

    HiTimer commandTimer_;
    DriveScan scan_;
    std::unique_ptr<Transport> transport_;  // the selected drive's; none without a selection
    std::uint16_t driveCount_ = 0;
    std::int16_t currentSlot_ = kNoSlotSelected;
    std::array<DriveInfo, kDriveSlots> drives_{};
    Buffer reply_;
    Buffer payload_;
    bool extendedRevisions_ = false;
    bool wow64_ = false;
    bool noDataWorkaround_ = false;
    std::uint32_t lastSystemError_ = 0;
    DriveIdentity current_;
    bool aspiInUse_ = false;
    std::uint32_t lastOpenError_ = 0;
    os::AppendFile* traceSink_ = nullptr;
    DriveAnswers* answers_ = nullptr;
    std::string answerKey_;  // the selected drive's name among the kept answers; empty without one
    bool flashFromDrive_ = false;
    FirmwareWriter writer_{*this};
    std::uint8_t updateResult_ = kUpdateSuccess;
    CommandStatus status_;
};

// Flash reads from the drive itself for the life of the guard.
class FlashFromDrive {
public:
    explicit FlashFromDrive(AtapiDevice& device) : device_(device) { device_.SetFlashFromDrive(true); }
    ~FlashFromDrive() { device_.SetFlashFromDrive(false); }
    FlashFromDrive(const FlashFromDrive&) = delete;
    FlashFromDrive& operator=(const FlashFromDrive&) = delete;

private:
    AtapiDevice& device_;
};

}  // namespace atapi
