// Sending one command over a transport and judging its outcome.
#include "atapi/transport.h"

namespace atapi {

// Only the Exchange call is timed, so the elapsed seconds given to Judge cover the transport
// alone.
CommandOutcome Transport::Send(const TransportRequest& request, HiTimer& timer) {
    timer.Start(true);
    const TransportReply reply = Exchange(request);
    timer.Stop();
    return Judge(reply, ReportsSystemErrors(), timer.TotalSeconds(), request.timeoutSeconds);
}

CommandOutcome Transport::Judge(const TransportReply& reply, bool reportsSystemErrors, double elapsed,
                                std::uint32_t timeoutSeconds) {
    CommandOutcome outcome;
    outcome.elapsed = elapsed;
    outcome.senseKey = reply.sense[2] & 0x0F;
    outcome.asc = reply.sense[12];
    outcome.ascq = reply.sense[13];

    const bool good = reply.delivered && reply.scsiStatus == kScsiStatusGood;
    // On ASPI a command with GOOD status still fails when it outlasts its time-out, for example
    // 10.5 s elapsed against 10 s. On the pass-through, only a command that was undelivered or not
    // GOOD and carries the semaphore time-out error counts as timed out.
    outcome.timedOut = reportsSystemErrors ? !good && reply.systemError == os::kErrorSemTimeout
                                           : timeoutSeconds < elapsed;
    if (good && !outcome.timedOut) {
        outcome.result = kResultSuccess;
        outcome.transferred = reply.transferred;
        return outcome;
    }
    if (reportsSystemErrors) outcome.systemError = reply.systemError;
    // A timed-out CHECK CONDITION is reported as Failed, and `transferred` stays 0.
    outcome.result = reply.scsiStatus == kScsiStatusCheckCondition && !outcome.timedOut ? kResultCheckCondition
                                                                                          : kResultFailed;
    return outcome;
}

}  // namespace atapi
