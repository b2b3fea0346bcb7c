#include "atapi/command_timeouts.h"

namespace atapi {
namespace {

std::uint32_t ParameterLength24(const Cdb& cdb) {
    return (std::uint32_t{cdb[6]} << 16) | (std::uint32_t{cdb[7]} << 8) | cdb[8];
}

}  // namespace

CommandKind KindOfCommand(const Cdb& cdb) {
    switch (cdb[0]) {
        case 0x00:  // TEST UNIT READY
        case 0x03:  // REQUEST SENSE
        case 0x12:  // INQUIRY, standard and extended
        case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        case 0x46:  // GET CONFIGURATION
        case 0x4A:  // GET EVENT STATUS NOTIFICATION
        case 0x51:  // READ DISC INFORMATION
        case 0x5A:  // MODE SENSE (10)
        case 0xF3:  // the extended revision
            return CommandKind::Status;
        case 0xDF:  // vendor information, registers, memory and flash reads
            return cdb[1] == 0x83 ? CommandKind::Transfer : CommandKind::Status;
        case 0x1B:  // START STOP UNIT
        case 0x5B:  // CLOSE TRACK/SESSION
            return CommandKind::Mechanism;
        case 0x3C:  // READ BUFFER
            return CommandKind::Transfer;
        case 0x3B:  // WRITE BUFFER: a chunk carries its length, the commit has none
            return ParameterLength24(cdb) == 0 ? CommandKind::Programming : CommandKind::Transfer;
        default: return CommandKind::Programming;
    }
}

std::uint32_t TimeoutSecondsOf(CommandKind kind) {
    switch (kind) {
        case CommandKind::Status: return kStatusTimeoutSeconds;
        case CommandKind::Mechanism: return kMechanismTimeoutSeconds;
        case CommandKind::Transfer: return kTransferTimeoutSeconds;
        case CommandKind::Programming: return kProgrammingTimeoutSeconds;
    }
    return kProgrammingTimeoutSeconds;
}

}  // namespace atapi
