// The drive object's life: construction and destruction, the drive table, selecting and closing
// a drive, identity reads, the storage property query and the command trace.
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

}  // namespace

AtapiDevice::AtapiDevice(const AtapiEnvironment& environment, DeviceSettings settings)
    : storage_(environment.storage),
      aspiLibrary_(environment.aspi),
      clock_(environment.clock),
      facts_(environment.facts),
      showError_(environment.showError),
      generalTimer_(environment.clock),
      commandTimer_(environment.clock),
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
    if (aspiInUse_) LoadAspi();
    extendedRevisions_ = settings.extendedRevisions;
    EnumerateDrives();
}

AtapiDevice::~AtapiDevice() {
    CloseDrive();
    aspi_.reset();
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

std::string AtapiDevice::DeviceName(const char* root) {
    return std::string("\\\\.\\") + std::string(root, strnlen(root, 2));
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
    if (aspi_ && drive.port != -1 && drive.target != -1) {
        transport_ = std::make_unique<AspiTransport>(*aspi_, static_cast<std::uint8_t>(drive.port),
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
    if (!Inquiry(false, false, 0, 96)) return false;
    const std::uint8_t* reply = ReplyBuffer();
    current_ = Identity{};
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

void AtapiDevice::CopyIdentityTo(DriveInfo& drive) const {
    CopyText(drive.vendor, current_.vendor);
    CopyText(drive.product, current_.product);
    CopyText(drive.revision, current_.revision);
    CopyText(drive.extendedRevision, current_.extendedRevision);
    CopyText(drive.vendorSpecific, current_.vendorSpecific);
    std::memset(drive.identity, 0, sizeof drive.identity);
    std::memcpy(drive.identity, current_.vendor, 8);
    std::memcpy(drive.identity + 8, current_.product, 16);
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
        if (currentSlot_ >= 0 && currentSlot_ < kDriveSlots) CopyIdentityTo(drives_[currentSlot_]);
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

void AtapiDevice::DeriveTransferKey(std::uint8_t* chain, std::uint8_t* key) const {
    if (reply_.size != 0) cipher::DeriveTransferKey(reply_.data.get(), chain, key);
}

void AtapiDevice::ComputeTrailer(const std::uint8_t* data, std::size_t length, const std::uint8_t* key,
                                 const std::uint8_t* chain, std::uint8_t* tag) {
    cipher_.SetKey(key, chain, 16, 16);
    cipher::Cmac128(key, data, length, tag);
}

}  // namespace atapi
