#pragma once
// The program's handle on the optical drives the operating system's storage stack exposes. At
// construction it finds every CD/DVD drive, fills a table of sixteen DriveInfo records and reads
// each drive's identity; afterwards it opens one drive at a time. Selecting a drive picks its
// transport once, the SCSI pass-through (NT family) or ASPI (95/98/ME family), and every command
// goes through SendCdb over it; the builders of the command set, the readiness helpers and the
// flash-profile download sit on top of it. The firmware's own commands and the download
// protocols that use them live in VendorCommands and AlternativeDownloads.
//
// One class, several files: atapi_device.cpp (construction, selection, identity),
// atapi_device_discovery.cpp (ASPI loading, the drive scans, the no-data test),
// atapi_device_send.cpp (SendCdb), atapi_device_commands.cpp (one builder per command),
// atapi_device_readiness.cpp (helpers), atapi_device_profiles.cpp, atapi_device_transfer.cpp,
// and atapi_environment.cpp (the services of the running system).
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
#include "atapi/cipher_session.h"
#include "atapi/command_status.h"
#include "atapi/drive_info.h"
#include "atapi/hi_timer.h"
#include "atapi/transport.h"
#include "atapi/vendor_commands.h"
#include "cipher/rijndael.h"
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
inline constexpr std::uint8_t kNoBank = 255;
inline constexpr int kIdentityTries = 10;             // per drive, during the scan
inline constexpr int kIdentityWaitTries = 1000;       // WaitIdentity, after flashing
inline constexpr double kIdentityWaitSeconds = 5 * 60;  // ... and at most this long
inline constexpr int kUnitAttentionLimit = 100;       // TEST UNIT READY calls ClearUnitAttention makes at most

// The answers of DriveClass.
enum DriveClassCode : std::uint8_t {
    kClassUnknown = 0,  // capabilities page unreadable
    kClassCdRom = 1,
    kClassDvdRom = 2,
    kClassCdWriter = 3,
    kClassCombo = 4,  // CD writer with DVD-ROM, or a writer whose profile set is not listed
    kClassDvdMinusR = 5,
    kClassDvdPlusR = 6,
    kClassDvdMinusRwOnly = 8,
    kClassDvdPlusRAndRw = 9,
    kClassDvdMinusRAndRw = 10,
    kClassAllDvdRecordable = 11,
};

// What the drive object learns about the running system.
struct SystemFacts {
    bool isNT = true;    // the NT family: the SCSI pass-through; otherwise ASPI
    bool wow64 = false;  // a 32-bit process on 64-bit Windows
};

// Shows an error message box (text, caption) on behalf of the drive object: the ASPI loader's
// failures. The user interface supplies it; without one nothing is shown.
using ErrorBoxCallback = std::function<void(const std::string& text, const std::string& caption)>;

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

// One WRITE BUFFER transfer of a firmware image (AtapiDevice::TransferFirmware).
struct FirmwareTransfer {
    const std::uint8_t* image = nullptr;  // left as it is
    std::int32_t size = 0;
    os::AppendFile* trace = nullptr;  // the transfer's command trace; null for none
    const std::uint8_t* profile = nullptr;  // the flash profile from outside, or null for the drive's own
    std::int32_t profileLength = 0;
    std::int32_t chunkSize = 4096;
    bool commitTrailer = false;  // the commit carries the CMAC trailer
    bool bootIncluded = false;   // the image's boot area is written too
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
    const char* CurrentVendor() const { return current_.vendor; }
    const char* CurrentProduct() const { return current_.product; }
    const char* CurrentRevision() const { return current_.revision; }
    const char* CurrentExtendedRevision() const { return current_.extendedRevision; }
    const char* CurrentVendorSpecific() const { return current_.vendorSpecific; }

    os::Clock& Clock() const { return clock_; }
    bool Wow64() const { return wow64_; }
    bool NoDataWorkaround() const { return noDataWorkaround_; }
    bool AspiInUse() const { return aspiInUse_; }
    bool ExtendedRevisions() const { return extendedRevisions_; }

    // ---- Command trace -------------------------------------------------------------------
    // Writes `message` to `sink` (nothing without one); after a failed command, or for the
    // marker "CDB_LOG", also the command line of the last command.
    void Trace(os::AppendFile* sink, std::string_view message) const;
    os::AppendFile* TraceSink() const { return traceSink_; }
    void SetTraceSink(os::AppendFile* sink) { traceSink_ = sink; }

    // ---- Standard commands (one attempt unless noted) ------------------------------------
    bool CloseTrackSession(bool immediate, std::uint8_t closeFunction, std::uint16_t track, std::uint8_t control = 0);
    bool ReadDiscInformation(std::uint16_t allocation, std::uint8_t control = 0);
    bool GetEventStatus(bool polled, std::uint8_t classRequest, std::uint16_t allocation, std::uint8_t control = 0);
    bool Inquiry(bool cmdDt, bool evpd, std::uint8_t page, std::uint8_t allocation, std::uint8_t control = 0);
    bool ReadBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t offset, std::uint32_t allocation,
                    std::uint8_t control = 0);
    bool StartStopUnit(bool immediate, std::uint8_t powerCondition, bool loadEject, bool start);
    bool TestUnitReady();
    bool PreventAllowMediumRemoval(bool persistent, bool prevent, std::uint8_t control = 0);
    bool GetConfiguration(std::uint8_t requestType, std::uint16_t startingFeature, std::uint16_t allocation,
                          std::uint8_t control = 0);
    bool ModeSense10(bool disableBlockDescriptors, std::uint8_t pageControl, std::uint8_t pageCode,
                     std::uint16_t allocation, std::uint8_t control = 0);
    // READ BUFFER mode 1, buffer 1; up to 3 attempts.
    bool ReadBufferChunk(std::uint32_t offset, std::uint32_t length);
    // WRITE BUFFER mode 5, buffer 1, from the payload buffer; length 0 goes without data; up to 3 attempts.
    bool WriteBufferChunk(std::uint32_t offset, std::uint32_t length, std::uint8_t control);
    // The same with a bank number in byte 10 (none for kNoBank). Length 0 sends the 16-byte
    // trailer from the payload buffer when `trailer` is set, else no data. Up to 3 attempts; the
    // write attempt indicator holds the attempt number during each and -1 after a success.
    bool WriteBufferBank(std::uint32_t offset, std::uint32_t length, std::uint8_t bank, bool trailer,
                         std::uint8_t control);

    // ---- Vendor commands ------------------------------------------------------------------
    // The firmware's own commands, sent through this drive object (vendor_commands.h).
    VendorCommands Vendor() { return VendorCommands(*this); }
    // DF 83 reads 128 bytes of a memory space; the flash is memory space 0xFF.
    static constexpr std::uint8_t kFlashMemorySpace = 0xFF;
    static constexpr std::uint32_t kFlashBlockLength = 128;

    // ---- Helpers -------------------------------------------------------------------------
    // Background format status 0..3 from READ DISC INFORMATION; 4 when it cannot be read.
    std::uint8_t BackgroundFormatStatus();
    bool IsTrayOpen();
    bool LoadTray();
    bool EjectTray();
    bool StopUnit();
    bool HasFeature(std::uint16_t feature);
    bool IsSlotLoading();
    std::uint8_t DriveClass();
    // TEST UNIT READY while the drive reports UNIT ATTENTION, at most kUnitAttentionLimit times.
    // False when the drive still reports it after the last one.
    bool ClearUnitAttention();
    // Waits until the drive is no longer becoming ready, at most `seconds` (no limit for 0 or
    // less). False only on time-out.
    bool WaitReady(double seconds);
    bool NoMediumPresent();
    // The flash identification in reply bytes 0..3: from the extended inquiry when it carries
    // one, otherwise from DF 11.
    bool ReadFlashId();
    // INQUIRY of 240 bytes with control 0x40; accepted when the format tag and the length fit.
    bool ExtendedInquiry();
    bool SenseIs(std::uint8_t key, std::uint8_t asc) const;
    bool SenseKeyIs(std::uint8_t key) const;
    std::uint16_t BigEndian16(std::uint32_t offset) const;

    // ---- Flash profiles ------------------------------------------------------------------
    static int FindProfile(std::uint8_t id0, std::uint8_t id1, std::uint8_t id2, std::uint8_t id3);
    static std::uint16_t ProfileSize(int entry);
    // Copies the entry's body into the payload buffer and returns it (null for no entry).
    std::uint8_t* LoadProfileBody(int entry);
    // Frames the flash profile of the drive's flash identification (or the caller's profile,
    // when `profileLength` is not 0), enciphers it when asked, and sends it in chunks.
    bool DownloadProfile(int chunkSize, const std::uint8_t* key, const std::uint8_t* chain, bool encrypted,
                         bool emptyProfile, std::uint32_t profileLength, const std::uint8_t* profileData);

    // ---- Transfer key material -----------------------------------------------------------
    // Chain and key of enciphered transfers from the extended inquiry reply in the reply buffer.
    void DeriveTransferKey(std::uint8_t* chain, std::uint8_t* key) const;
    // Loads key and chain into the cipher object and writes the AES-CMAC of the data into `tag`.
    void ComputeTrailer(const std::uint8_t* data, std::size_t length, const std::uint8_t* key,
                        const std::uint8_t* chain, std::uint8_t* tag);
    cipher::CRijndael& Cipher() { return cipher_; }

    // ---- Firmware transfer (atapi_device_transfer.cpp) -------------------------------------
    // The WRITE BUFFER transfer: the flash profile, then the image in chunks with read-back, in
    // 64 KiB banks when the drive asks for them, one bank enciphered when it asks for that, each
    // commit with control 0x80 (0xA0 for bank 0 with the boot area). The image is only read:
    // the enciphered bank goes from a copy.
    bool TransferFirmware(const FirmwareTransfer& request);
    // Writes a bank (or the whole image for kNoBank) chunk by chunk, each read back and compared;
    // the write attempt indicator ends at 5 (done), 2 (write failed), 3 (read failed) or 4
    // (a chunk kept differing).
    bool WriteAndVerifyBank(const std::uint8_t* image, std::int32_t size, std::uint8_t bank, std::int32_t chunkSize);
    // The drive's boot firmware version (four characters), from the extended inquiry or found in
    // the flash; empty when neither has it.
    std::string ReadBootVersion();
    // The write attempt indicator of the last WRITE BUFFER transfer (WriteBufferBank,
    // WriteAndVerifyBank).
    std::int32_t WriteAttemptIndicator() const { return writeAttempt_; }
    // The outcome byte of the drive's update (kUpdateSuccess, ...), kept for the completion.
    std::uint8_t UpdateResult() const { return updateResult_; }
    void SetUpdateResult(std::uint8_t result) { updateResult_ = result; }

private:
    struct Identity {
        char vendor[9] = {};
        char product[17] = {};
        char revision[5] = {};
        char extendedRevision[8] = {};
        char vendorSpecific[17] = {};
    };
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t size = 0;  // 0 when it could not be allocated
    };

    // Discovery (atapi_device_discovery.cpp).
    bool LoadAspi();
    void ScanDriveLetters();
    void ScanAspi();
    void SortDrives();
    bool NoDataCommandsLost();

    // Sending (atapi_device_send.cpp).
    bool SendThroughTransport(const Cdb& cdb, os::DataDirection direction, std::uint32_t length);
    // SendThroughTransport through the run's kept answers (atapi_device_answers.cpp).
    bool SendKeepingAnswers(const Cdb& cdb, os::DataDirection direction, std::uint32_t length);
    // SendCdb up to `attempts` times, stopping at the first success.
    bool SendWithAttempts(const Cdb& cdb, os::DataDirection direction, std::uint32_t length, int attempts);

    void CopyIdentityTo(DriveInfo& drive) const;
    static std::string DeviceName(const char* root);

    // Operating-system services.
    os::StorageSystem& storage_;
    os::AspiLibrary& aspiLibrary_;
    os::Clock& clock_;
    SystemFacts facts_;
    ErrorBoxCallback showError_;

    HiTimer generalTimer_;
    HiTimer commandTimer_;
    std::unique_ptr<os::AspiManager> aspi_;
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
    Identity current_;
    bool aspiInUse_ = false;
    std::uint32_t lastOpenError_ = 0;
    os::AppendFile* traceSink_ = nullptr;
    DriveAnswers* answers_ = nullptr;
    std::string answerKey_;  // the selected drive's name among the kept answers; empty without one
    bool flashFromDrive_ = false;
    cipher::CRijndael cipher_;
    CipherSession session_;  // the firmware transfer's key material
    std::int32_t writeAttempt_ = 0;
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
