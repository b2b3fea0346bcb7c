#pragma once
// One family of commands of the simulated drive (standard medium commands, WRITE/READ BUFFER,
// vendor commands, vendor downloads): it decodes the CDBs of its operation codes and answers.

#include "sim/scsi_command.h"

namespace sim {

class CommandFamily {
public:
    virtual ~CommandFamily() = default;

    // Executes a command of one of the family's operation codes.
    virtual Completion Execute(const Command& command) = 0;

    // The drive rebooted: forget every transfer in progress.
    virtual void Reset() {}
};

}  // namespace sim
