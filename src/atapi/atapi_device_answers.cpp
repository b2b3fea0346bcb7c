// Sending through the run's kept answers: a kept read is answered from what the drive said
// before, as long as nothing may have changed the drive since; every other command drops the
// drive's answers around it.
#include <algorithm>

#include "atapi/atapi_device.h"
#include "atapi/drive_answers.h"
#include "atapi/sense_codes.h"

namespace atapi {

void AtapiDevice::ForgetAnswers() {
    if (answers_ != nullptr && !answerKey_.empty()) answers_->Forget(answerKey_);
}

bool AtapiDevice::SendKeepingAnswers(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    const bool keptRead = direction == os::DataDirection::DataIn && length != 0 && length <= reply_.size &&
                          DriveAnswers::Kept(cdb) && !(flashFromDrive_ && DriveAnswers::IsFlashRead(cdb));
    if (keptRead) {
        DriveAnswers::Answer answer;
        if (answers_->Find(answerKey_, cdb, length, answer)) {
            // Only the bytes the drive moved: the rest of the reply buffer stays as the caller
            // left it, as it does when the drive answers.
            std::copy(answer.data.begin(), answer.data.end(), reply_.data.get());
            status_ = CommandStatus{};
            status_.cdb = cdb;
            status_.result = 1;
            status_.transferred = static_cast<std::uint32_t>(answer.data.size());
            status_.senseKey = answer.senseKey;
            status_.asc = answer.asc;
            status_.ascq = answer.ascq;
            return true;
        }
        const std::uint64_t generation = answers_->Generation(answerKey_);
        const bool ok = SendThroughTransport(cdb, direction, length);
        if (ok) {
            const std::uint32_t moved = std::min(status_.transferred, length);
            answers_->Keep(answerKey_, generation, cdb, length,
                           {.data = std::vector<std::uint8_t>(reply_.data.get(), reply_.data.get() + moved),
                            .senseKey = status_.senseKey,
                            .asc = status_.asc,
                            .ascq = status_.ascq});
        } else if (status_.senseKey == kSenseUnitAttention) {
            answers_->Forget(answerKey_);
        }
        return ok;
    }

    // Dropped before the command, so that no reading thread keeps what the drive said before
    // it, and after it, so that no read that overlapped it is kept either.
    const bool changesDrive = !DriveAnswers::LeavesDriveUnchanged(cdb);
    if (changesDrive) answers_->Forget(answerKey_);
    const bool ok = SendThroughTransport(cdb, direction, length);
    if (changesDrive || status_.senseKey == kSenseUnitAttention) answers_->Forget(answerKey_);
    return ok;
}

}  // namespace atapi
