// The drive object's life: construction and destruction, the drive table and its identity reads,
// the no-data test, selecting and closing a drive, the storage property query and the command
// trace.
#include "atapi/atapi_device.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "atapi/command_trace.h"
#include "atapi/transports.h"

namespace atapi {
namespace {

// Copies `count` raw bytes into a text field and terminates it.
template <std::size_t N>
void CopyField(char (&field)[N], const std::uint8_t* source, std::size_t count) {
    static_assert(N > 0);
    count = std::min(count, N - 1);
    std::memcpy(field, source, count);
    field[count] = '\0';
}

template <std::size_t N, std::size_t M>
void CopyText(char (&field)[N], const char (&source)[M]) {
    static_assert(N >= M);
    std::memcpy(field, source, M);
}

constexpr std::uint8_t kModeCapabilitiesPage = 0x2A;
constexpr std::uint16_t kNoDataTestAllocation = 240;

bool LockBit(const std::uint8_t* reply) { return (reply[14] & 0x02) != 0; }

void CopyIdentityTo(const DriveIdentity& identity, DriveInfo& drive) {
    CopyText(drive.vendor, identity.vendor);
    CopyText(drive.product, identity.product);
    CopyText(drive.revision, identity.revision);
    CopyText(drive.extendedRevision, identity.extendedRevision);
    CopyText(drive.vendorSpecific, identity.vendorSpecific);
    std::memset(drive.identity, 0, sizeof drive.identity);
    std::memcpy(drive.identity, identity.vendor, 8);
    std::memcpy(drive.identity + 8, identity.product, 16);
}

}  // namespace

AtapiDevice::AtapiDevice(const AtapiEnvironment& environment, DeviceSettings settings)
    : storage_(environment.storage),
      clock_(environment.clock),
      facts_(environment.facts),
      commandTimer_(environment.clock),
      scan_(environment.storage, environment.aspi, environment.showError),
      traceSink_(settings.trace),
      answers_(environment.answers) {
    wow64_ = facts_.wow64;
    noDataWorkaround_ = wow64_;

    // A buffer that cannot be allocated is kept with size 0: the commands that need it fail.
    for (Buffer* buffer : {&reply_, &payload_}) {
        buffer->data.reset(new (std::nothrow) std::uint8_t[kDeviceBufferSize]());
        buffer->size = buffer->data ? kDeviceBufferSize : 0;
    }

    aspiInUse_ = !facts_.isNT;
    if (aspiInUse_) scan_.LoadAspi();
    extendedRevisions_ = settings.extendedRevisions;
    EnumerateDrives();
}

AtapiDevice::~AtapiDevice() { CloseDrive(); }

void AtapiDevice::EnumerateDrives() {
    CloseDrive();
    driveCount_ = static_cast<std::uint16_t>(scan_.Scan(aspiInUse_, drives_, lastOpenError_));

    for (int slot = 0; slot < driveCount_; ++slot) {
        SelectDrive(slot);
        for (int attempt = 0; attempt < kIdentityTries; ++attempt) {
            if (!ReadIdentity()) continue;
            CopyIdentityTo(current_, drives_[slot]);
            break;
        }
        if (slot == 0) noDataWorkaround_ = NoDataCommandsLost();
        CloseDrive();
    }
}

// Under WOW64 some systems drop commands without a data phase on their way to the drive. The
// test toggles the medium lock with PREVENT ALLOW MEDIUM REMOVAL (a no-data command) and watches
// the lock bit of the capabilities page: when neither toggle takes effect, no-data commands are
// lost and get a 16-byte data-in phase from now on. A toggle that took effect is undone.
bool AtapiDevice::NoDataCommandsLost() {
    if (!wow64_) return false;
    noDataWorkaround_ = false;

    if (!Commands().ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    const bool locked = LockBit(ReplyBuffer());

    if (!Commands().PreventAllowMediumRemoval(false, !locked)) return false;
    if (!Commands().ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    if (LockBit(ReplyBuffer()) != locked) {
        Commands().PreventAllowMediumRemoval(false, locked);
        return false;
    }

    if (!Commands().PreventAllowMediumRemoval(true, !locked)) return false;
    if (!Commands().ModeSense10(true, 0, kModeCapabilitiesPage, kNoDataTestAllocation)) return false;
    if (LockBit(ReplyBuffer()) != locked) {
        Commands().PreventAllowMediumRemoval(true, locked);
        return false;
    }
    return true;
}


DriveInfo* AtapiDevice::DriveAt(int slot) {
    if (slot < 0 || slot >= driveCount_ || slot >= kDriveSlots || !drives_[slot].present) return nullptr;
    return &drives_[slot];
}

const DriveInfo* AtapiDevice::DriveAt(int slot) const { return const_cast<AtapiDevice*>(this)->DriveAt(slot); }

const DriveInfo* AtapiDevice::CurrentDrive() const {
    if (currentSlot_ < 0 || currentSlot_ >= kDriveSlots) return nullptr;
    return DriveAt(currentSlot_);
}

bool AtapiDevice::SelectDrive(int slot) {
    if (slot == -1) slot = currentSlot_;
    if (slot < 0 || slot >= kDriveSlots || !drives_[slot].present) return false;
    if (transport_) CloseDrive();

    const DriveInfo& drive = drives_[slot];
    aspiInUse_ = drive.viaAspi;
    currentSlot_ = static_cast<std::int16_t>(slot);
    CopyText(current_.vendor, drive.vendor);
    CopyText(current_.product, drive.product);
    CopyText(current_.revision, drive.revision);
    CopyText(current_.extendedRevision, drive.extendedRevision);
    CopyText(current_.vendorSpecific, drive.vendorSpecific);

    if (facts_.isNT && !aspiInUse_) {
        Trace(traceSink_, "SELP=1");
        std::uint32_t error = 0;
        auto device = storage_.OpenShared(DeviceName(drive.rootPath), os::ShareMode::ReadWriteDelete, error);
        if (!device) {
            lastOpenError_ = error;
            currentSlot_ = kSlotOpenFailed;
            return false;
        }
        transport_ = std::make_unique<PassThroughTransport>(std::move(device), static_cast<std::uint8_t>(drive.port),
                                                            static_cast<std::uint8_t>(drive.target));
        answerKey_ = DeviceName(drive.rootPath);
        Trace(traceSink_, "SDEV=1");
        Trace(traceSink_, "SDEV=2");
        return true;
    }
    if (scan_.Aspi() != nullptr && drive.port != -1 && drive.target != -1) {
        transport_ = std::make_unique<AspiTransport>(*scan_.Aspi(), static_cast<std::uint8_t>(drive.port),
                                                     static_cast<std::uint8_t>(drive.target),
                                                     static_cast<std::uint8_t>(drive.lun));
    }
    Trace(traceSink_, "SDEV=3");
    return true;
}

void AtapiDevice::CloseDrive() {
    transport_.reset();
    answerKey_.clear();
    currentSlot_ = kNoSlotSelected;
}

bool AtapiDevice::ReadIdentity() {
    if (!Commands().Inquiry(false, false, 0, 96)) return false;
    const std::uint8_t* reply = ReplyBuffer();
    current_ = DriveIdentity{};
    CopyField(current_.vendor, reply + 8, 8);
    CopyField(current_.product, reply + 16, 16);
    CopyField(current_.revision, reply + 32, 4);
    CopyField(current_.vendorSpecific, reply + 36, 16);
    // The identity names a drive when vendor or product holds anything; judged on the INQUIRY
    // data, before the vendor revision command reuses the reply buffer.
    const bool named = std::any_of(reply + 8, reply + 32, [](std::uint8_t b) { return b != 0; });

    if (extendedRevisions_) {
        if (Vendor().ReadExtendedRevision()) {
            CopyField(current_.extendedRevision, ReplyBuffer(), 7);
        } else {
            std::memset(current_.extendedRevision, 0, sizeof current_.extendedRevision);
            std::memcpy(current_.extendedRevision, current_.revision, sizeof current_.revision);
        }
    }
    return named;
}

// A drive that restarts after its update answers INQUIRY again within seconds; one that stopped
// answering would make each try wait out its command time-out, so the tries also end after
// kIdentityWaitSeconds.
bool AtapiDevice::WaitIdentity() {
    HiTimer elapsed(clock_);
    elapsed.Start(true);
    ForgetAnswers();
    for (int attempt = 0; attempt < kIdentityWaitTries; ++attempt) {
        if (attempt > 0 && elapsed.RunningSeconds() >= kIdentityWaitSeconds) return false;
        if (!ReadIdentity()) continue;
        if (currentSlot_ >= 0 && currentSlot_ < kDriveSlots) CopyIdentityTo(current_, drives_[currentSlot_]);
        return true;
    }
    return false;
}

bool AtapiDevice::QueryStorageProperty(const std::string& root, std::span<std::uint8_t, 40> block) {
    std::uint32_t error = 0;
    const auto device = storage_.OpenShared(DeviceName(root.c_str()), os::ShareMode::ReadWrite, error);
    if (!device) {
        lastOpenError_ = error;
        return false;
    }
    return device->QueryProperty(block);
}

void AtapiDevice::Trace(os::AppendFile* sink, std::string_view message) const { WriteTrace(sink, status_, message); }

}  // namespace atapi
