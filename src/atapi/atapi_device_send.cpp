// SendCdb: one 12-byte command with its data phase over the selected drive's transport, timed
// with the command timer, its outcome kept in CommandStatus and traced.
#include <algorithm>
#include <cstring>

#include "atapi/atapi_device.h"
#include "atapi/command_timeouts.h"
#include "atapi/command_trace.h"
#include "atapi/transport.h"

namespace atapi {
namespace {

constexpr std::uint32_t kNoDataPhaseLength = 16;  // the data-in phase no-data commands get under the workaround

}  // namespace

bool AtapiDevice::SendCdb(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    if (answers_ != nullptr && !answerKey_.empty()) return SendKeepingAnswers(cdb, direction, length);
    return SendThroughTransport(cdb, direction, length);
}

// A command that cannot be sent at all: its outcome replaces the previous command's, so that no
// caller reads an earlier success as this command's.
bool AtapiDevice::RefuseCommand(const Cdb& cdb) {
    status_ = CommandStatus{};
    status_.cdb = cdb;
    return false;
}

bool AtapiDevice::SendThroughTransport(const Cdb& cdb, os::DataDirection direction, std::uint32_t length) {
    if (!transport_) return RefuseCommand(cdb);

    TransportRequest request;
    request.cdb = cdb;
    request.direction = direction;
    request.length = length;
    request.timeoutSeconds = CommandTimeoutSeconds(cdb);
    if (length != 0 && direction != os::DataDirection::NoData) {
        Buffer& buffer = direction == os::DataDirection::DataIn ? reply_ : payload_;
        if (length > buffer.size) return RefuseCommand(cdb);
        request.buffer = buffer.data.get();
    } else if (wow64_ && noDataWorkaround_ && reply_.size >= kNoDataPhaseLength) {
        request.spare = reply_.data.get();
        request.spareLength = kNoDataPhaseLength;
    }

    const CommandOutcome outcome = transport_->Send(request, commandTimer_);
    status_.cdb = cdb;
    status_.result = outcome.result;
    status_.senseKey = outcome.senseKey;
    status_.asc = outcome.asc;
    status_.ascq = outcome.ascq;
    status_.elapsed = outcome.elapsed;
    status_.transferred = outcome.transferred;
    status_.timedOut = outcome.timedOut;
    if (outcome.systemError) lastSystemError_ = *outcome.systemError;
    Trace(traceSink_, kCommandTraceMarker);
    return outcome.Succeeded();
}

}  // namespace atapi
