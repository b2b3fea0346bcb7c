// The pass-through and ASPI transports.
#include "atapi/transports.h"

#include <algorithm>
#include <cstring>

namespace atapi {

TransportReply PassThroughTransport::Exchange(const TransportRequest& request) {
    os::PassThroughRequest call;
    call.cdb = request.cdb;
    call.direction = request.direction;
    call.buffer = request.buffer;
    call.length = request.length;
    call.timeoutSeconds = request.timeoutSeconds;
    call.pathId = pathId_;
    call.targetId = targetId_;
    call.lun = 0;
    // A request has data only when it has both a buffer and a length. The spare area is cleared
    // before each use, and only NoData turns into DataIn; a DataOut request without a buffer keeps
    // DataOut and sends the zeroed spare bytes.
    const bool data = request.buffer != nullptr && request.length != 0;
    if (!data && request.spare != nullptr) {
        std::memset(request.spare, 0, request.spareLength);
        call.buffer = request.spare;
        call.length = request.spareLength;
        if (call.direction == os::DataDirection::NoData) call.direction = os::DataDirection::DataIn;
    }

    // The system error is copied even from a delivered command; Judge keeps it only when the
    // command did not succeed.
    const os::PassThroughResult result = device_->PassThrough(call);
    TransportReply reply;
    reply.delivered = result.callSucceeded;
    reply.scsiStatus = result.scsiStatus;
    reply.systemError = result.systemError;
    reply.transferred = result.transferred;
    reply.sense = result.sense;
    return reply;
}

TransportReply AspiTransport::Exchange(const TransportRequest& request) {
    os::AspiRequest call;
    call.adapter = adapter_;
    call.target = target_;
    call.lun = lun_;
    call.cdb = request.cdb;
    call.direction = request.direction;
    call.buffer = request.buffer;
    call.length = request.length;
    // The manager waits twice the time-out, in milliseconds: 15 s gives 30000 ms.
    call.waitMilliseconds = request.timeoutSeconds * 2 * 1000;

    const os::AspiResult result = aspi_.Execute(call);
    TransportReply reply;
    reply.delivered = result.srbStatus == os::kAspiStatusComplete;
    std::copy(result.sense.begin(), result.sense.end(), reply.sense.begin());
    // Any nonzero sense key makes the status CHECK CONDITION. The whole requested length counts as
    // moved, even on failure, but Judge keeps it only on success.
    reply.scsiStatus = (reply.sense[2] & 0x0F) != 0 ? kScsiStatusCheckCondition : kScsiStatusGood;
    reply.transferred = request.length;
    return reply;
}

}  // namespace atapi
