#include "atapi/drive_answers.h"

namespace atapi {
namespace {

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadBuffer = 0x3C;
constexpr std::uint8_t kGetConfiguration = 0x46;
constexpr std::uint8_t kGetEventStatus = 0x4A;
constexpr std::uint8_t kReadDiscInformation = 0x51;
constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint8_t kVendorMemory = 0xDF;
constexpr std::uint8_t kVendorRevision = 0xF3;

// The DF family's reads: flash blocks, the flash identification, the information block and the
// controller's registers.
constexpr std::uint8_t kReadFlashBlock = 0x83;
constexpr std::uint8_t kReadFlashId = 0x11;
constexpr std::uint8_t kReadInfoBlock = 0x89;
constexpr std::uint8_t kReadRegisters = 0x03;
constexpr std::uint8_t kFlashMemorySpace = 0xFF;
// Flash blocks are kept from the start of the flash only: the area the drive rules scan for the
// model text and the boot version. Reads further up belong to comparisons with a whole image,
// which would keep megabytes for nothing.
constexpr std::uint32_t kKeptFlashBytes = 16 * 1024;

std::uint32_t Get24(const Cdb& cdb, std::size_t at) {
    return static_cast<std::uint32_t>(cdb[at]) << 16 | static_cast<std::uint32_t>(cdb[at + 1]) << 8 | cdb[at + 2];
}

// READ BUFFER mode 1 of buffer F0h reads the flash too (the tag area among it).
constexpr std::uint8_t kReadBufferData = 0x01;
constexpr std::uint8_t kFlashBufferId = 0xF0;

bool IsVendorRevision(const Cdb& cdb) { return cdb[0] == kVendorRevision && cdb[1] == 0x0E && cdb[2] == 0x02; }

}  // namespace

bool DriveAnswers::Kept(const Cdb& cdb) {
    switch (cdb[0]) {
        case kInquiry: return cdb[1] == 0 && cdb[2] == 0;  // standard data, extended reply included
        case kVendorMemory:
            return (cdb[1] == kReadFlashBlock && cdb[4] == kFlashMemorySpace && Get24(cdb, 6) < kKeptFlashBytes) ||
                   cdb[1] == kReadFlashId;
        case kVendorRevision: return IsVendorRevision(cdb);
        case kReadBuffer: return IsFlashRead(cdb) && Get24(cdb, 3) < kKeptFlashBytes;
        default: return false;
    }
}

bool DriveAnswers::IsFlashRead(const Cdb& cdb) {
    return (cdb[0] == kVendorMemory && cdb[1] == kReadFlashBlock && cdb[4] == kFlashMemorySpace) ||
           (cdb[0] == kReadBuffer && (cdb[1] & 0x1F) == kReadBufferData && cdb[2] == kFlashBufferId);
}

bool DriveAnswers::LeavesDriveUnchanged(const Cdb& cdb) {
    switch (cdb[0]) {
        case kTestUnitReady:
        case kRequestSense:
        case kInquiry:
        case kReadBuffer:
        case kGetConfiguration:
        case kGetEventStatus:
        case kReadDiscInformation:
        case kModeSense10: return true;
        case kVendorMemory:
            return cdb[1] == kReadFlashBlock || cdb[1] == kReadFlashId || cdb[1] == kReadInfoBlock ||
                   cdb[1] == kReadRegisters;
        case kVendorRevision: return IsVendorRevision(cdb);
        default: return false;
    }
}

std::uint64_t DriveAnswers::Generation(const std::string& drive) {
    std::lock_guard lock(mutex_);
    return drives_[drive].generation;
}

bool DriveAnswers::Find(const std::string& drive, const Cdb& cdb, std::uint32_t length, Answer& answer) {
    std::lock_guard lock(mutex_);
    const auto entry = drives_.find(drive);
    if (entry == drives_.end()) return false;
    const auto kept = entry->second.answers.find({cdb, length});
    if (kept == entry->second.answers.end()) return false;
    answer = kept->second;
    ++answered_;
    return true;
}

void DriveAnswers::Keep(const std::string& drive, std::uint64_t generation, const Cdb& cdb, std::uint32_t length,
                        Answer answer) {
    std::lock_guard lock(mutex_);
    DriveEntry& entry = drives_[drive];
    if (entry.generation != generation) return;
    entry.answers[{cdb, length}] = std::move(answer);
}

void DriveAnswers::Forget(const std::string& drive) {
    std::lock_guard lock(mutex_);
    DriveEntry& entry = drives_[drive];
    ++entry.generation;
    entry.answers.clear();
}

std::uint64_t DriveAnswers::AnsweredCount() {
    std::lock_guard lock(mutex_);
    return answered_;
}

}  // namespace atapi
