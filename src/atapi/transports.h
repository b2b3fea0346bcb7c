#pragma once
// The two transports of a drive object: the system's SCSI pass-through on an open drive, and
// ASPI at a host adapter's target and lun.

#include <cstdint>
#include <memory>

#include "atapi/transport.h"
#include "os/aspi.h"
#include "os/scsi_transport.h"

namespace atapi {

// The SCSI pass-through of an open drive. The request carries the low byte of the drive's port
// as its path id, its target, and always lun 0.
class PassThroughTransport final : public Transport {
public:
    PassThroughTransport(std::unique_ptr<os::ScsiDevice> device, std::uint8_t pathId, std::uint8_t targetId)
        : device_(std::move(device)), pathId_(pathId), targetId_(targetId) {}

protected:
    TransportReply Exchange(const TransportRequest& request) override;
    bool ReportsSystemErrors() const override { return true; }

private:
    std::unique_ptr<os::ScsiDevice> device_;
    std::uint8_t pathId_;
    std::uint8_t targetId_;
};

// ASPI: the manager waits for each command twice its time-out. ASPI reports no target status
// the program reads; a sense key stands for CHECK CONDITION, and all data counts as moved.
class AspiTransport final : public Transport {
public:
    AspiTransport(os::AspiManager& aspi, std::uint8_t adapter, std::uint8_t target, std::uint8_t lun)
        : aspi_(aspi), adapter_(adapter), target_(target), lun_(lun) {}

protected:
    TransportReply Exchange(const TransportRequest& request) override;
    bool ReportsSystemErrors() const override { return false; }

private:
    os::AspiManager& aspi_;
    std::uint8_t adapter_;
    std::uint8_t target_;
    std::uint8_t lun_;
};

}  // namespace atapi
