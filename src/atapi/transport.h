#pragma once
// How a drive object reaches its drive: one call sends a 12-byte command with its data phase and
// returns one outcome record. Two kinds of transport carry commands: the system's SCSI
// pass-through (SPTI on Windows, SG_IO on Linux, and the simulated machine) and ASPI on the
// 95/98/ME family. What each kind reports is turned into the outcome in one place here.

#include <array>
#include <cstdint>
#include <optional>

#include "atapi/hi_timer.h"
#include "os/scsi_transport.h"

namespace atapi {

// One command as the drive object hands it over.
struct TransportRequest {
    std::array<std::uint8_t, 12> cdb{};
    os::DataDirection direction = os::DataDirection::NoData;
    std::uint8_t* buffer = nullptr;  // the data phase; none for no data
    std::uint32_t length = 0;
    std::uint32_t timeoutSeconds = 0;
    // Commands without data get a zeroed data-in phase of `spareLength` bytes from `spare` (the
    // pass-through of systems that drop no-data commands); null: they go without data.
    std::uint8_t* spare = nullptr;
    std::uint32_t spareLength = 0;
};

// What a transport reports of one command, before it is judged.
struct TransportReply {
    bool delivered = false;         // the command ran to its end on the transport
    std::uint8_t scsiStatus = 0;    // 0 GOOD, 2 CHECK CONDITION
    std::uint32_t systemError = 0;  // the system's error code when it was not delivered
    std::uint32_t transferred = 0;  // data bytes moved
    std::array<std::uint8_t, 32> sense{};  // fixed-format sense data
};

inline constexpr std::uint8_t kScsiStatusGood = 0;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 2;

// Result categories of CommandOutcome (and CommandStatus).
inline constexpr std::uint8_t kResultFailed = 0;
inline constexpr std::uint8_t kResultSuccess = 1;
inline constexpr std::uint8_t kResultCheckCondition = 2;

// The outcome of one command.
struct CommandOutcome {
    std::uint8_t result = kResultFailed;  // one of the result categories
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    double elapsed = 0.0;          // seconds, from the command timer
    std::uint32_t transferred = 0;  // 0 unless the command succeeded
    bool timedOut = false;
    // The system's error code of a failed command, when the transport reports one.
    std::optional<std::uint32_t> systemError;

    bool Succeeded() const { return result == kResultSuccess; }
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends one command, timed on `timer`, and judges what the transport reported.
    CommandOutcome Send(const TransportRequest& request, HiTimer& timer);

    // The judgement: a command succeeds when it was delivered with GOOD status in time; a failed
    // one is a CHECK CONDITION when it says so and did not time out. A transport that reports
    // the system's errors tells a time-out by its error code; one that does not (ASPI), by the
    // command outlasting its time-out.
    static CommandOutcome Judge(const TransportReply& reply, bool reportsSystemErrors, double elapsed,
                                std::uint32_t timeoutSeconds);

protected:
    virtual TransportReply Exchange(const TransportRequest& request) = 0;
    virtual bool ReportsSystemErrors() const = 0;
};

}  // namespace atapi
