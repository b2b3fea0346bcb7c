// SendCdb: one 12-byte command with its data phase over the SCSI pass-through or ASPI, timed
// with the command timer, its outcome kept in CommandStatus and traced.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/command_timeouts.h"
#include "atapi/command_trace.h"

namespace atapi {
namespace {

constexpr std::uint32_t kNoDataPhaseLength = 16;  // the data-in phase no-data commands get under the workaround
constexpr std::uint8_t kScsiStatusCheckCondition = 2;

void TakeSense(CommandStatus& status, const std::uint8_t* sense) {
    status.senseKey = sense[2] & 0x0F;
    status.asc = sense[12];
    status.ascq = sense[13];
}

}  // namespace

bool AtapiDevice::SendCdb(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    if (facts_.isNT && !aspiInUse_) {
        if (answers_ != nullptr && device_) return SendKeepingAnswers(cdb, direction, length);
        return SendPassThrough(cdb, direction, length);
    }
    return SendAspi(cdb, direction, length);
}

// A command that cannot be sent at all: its outcome replaces the previous command's, so that no
// caller reads an earlier success as this command's.
bool AtapiDevice::RefuseCommand(const Cdb& cdb) {
    status_ = CommandStatus{};
    status_.cdb = cdb;
    return false;
}

bool AtapiDevice::SendPassThrough(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    if (!device_) return RefuseCommand(cdb);

    os::PassThroughRequest request;
    request.cdb = cdb;
    request.direction = direction;
    request.length = length;
    request.timeoutSeconds = CommandTimeoutSeconds(cdb);
    // The request carries the low byte of the port as its path id, and always lun 0.
    request.pathId = static_cast<std::uint8_t>(port_);
    request.targetId = static_cast<std::uint8_t>(target_);
    request.lun = 0;

    const bool data = length != 0 && direction != os::DataDirection::NoData;
    if (data) {
        Buffer& buffer = direction == os::DataDirection::DataIn ? reply_ : payload_;
        if (length > buffer.size) return RefuseCommand(cdb);
        request.buffer = buffer.data.get();
    } else if (wow64_ && noDataWorkaround_ && reply_.size >= kNoDataPhaseLength) {
        std::memset(reply_.data.get(), 0, kNoDataPhaseLength);
        request.buffer = reply_.data.get();
        request.length = kNoDataPhaseLength;
        if (direction == os::DataDirection::NoData) request.direction = os::DataDirection::DataIn;
    }

    commandTimer_.Start(true);
    const os::PassThroughResult result = device_->PassThrough(request);
    commandTimer_.Stop();

    status_.cdb = cdb;
    status_.elapsed = commandTimer_.TotalSeconds();
    status_.timedOut = false;
    status_.transferred = result.transferred;
    TakeSense(status_, result.sense.data());

    if (result.callSucceeded && result.scsiStatus == 0) {
        status_.result = 1;
        Trace(traceSink_, kCommandTraceMarker);
        return true;
    }
    lastSystemError_ = result.systemError;
    if (result.systemError == os::kErrorSemTimeout) status_.timedOut = true;
    status_.transferred = 0;
    status_.result = result.scsiStatus == kScsiStatusCheckCondition ? 2 : 0;
    Trace(traceSink_, kCommandTraceMarker);
    return false;
}

bool AtapiDevice::SendAspi(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    if (port_ == -1 || target_ == -1 || !aspi_) return RefuseCommand(cdb);

    os::AspiRequest request;
    request.adapter = static_cast<std::uint8_t>(port_);
    request.target = static_cast<std::uint8_t>(target_);
    request.lun = static_cast<std::uint8_t>(lun_);
    request.cdb = cdb;
    request.direction = direction;
    request.length = length;
    const std::uint32_t timeoutSeconds = CommandTimeoutSeconds(cdb);
    request.waitMilliseconds = timeoutSeconds * 2 * 1000;
    if (length != 0 && direction != os::DataDirection::NoData) {
        Buffer& buffer = direction == os::DataDirection::DataIn ? reply_ : payload_;
        if (length > buffer.size) return RefuseCommand(cdb);
        request.buffer = buffer.data.get();
    }

    commandTimer_.Start(true);
    const os::AspiResult result = aspi_->Execute(request);
    commandTimer_.Stop();

    status_.cdb = cdb;
    status_.elapsed = commandTimer_.TotalSeconds();
    status_.timedOut = timeoutSeconds < status_.elapsed;
    TakeSense(status_, result.sense.data());

    if (result.srbStatus == os::kAspiStatusComplete && status_.senseKey == 0 && !status_.timedOut) {
        status_.transferred = length;
        status_.result = 1;
        Trace(traceSink_, kCommandTraceMarker);
        return true;
    }
    status_.transferred = 0;
    status_.result = status_.senseKey != 0 && !status_.timedOut ? 2 : 0;
    Trace(traceSink_, kCommandTraceMarker);
    return false;
}

bool AtapiDevice::SendWithAttempts(const Cdb& cdb, os::DataDirection direction, std::uint32_t length,
                                   int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (SendCdb(cdb, direction, length)) return true;
    }
    return false;
}

}  // namespace atapi
