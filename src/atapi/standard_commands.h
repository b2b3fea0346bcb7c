#pragma once
// The standard commands (MMC, SPC), one builder each, sent through a drive object: its reply and
// payload buffers carry their data and its command status their outcome. One attempt unless noted.

#include <cstdint>

#include "atapi/cdb_templates.h"
#include "os/scsi_transport.h"

namespace atapi {

class AtapiDevice;

class StandardCommands {
public:
    explicit StandardCommands(AtapiDevice& device) : device_(device) {}

    bool CloseTrackSession(bool immediate, std::uint8_t closeFunction, std::uint16_t track, std::uint8_t control = 0);
    bool ReadDiscInformation(std::uint16_t allocation, std::uint8_t control = 0);
    bool GetEventStatus(bool polled, std::uint8_t classRequest, std::uint16_t allocation, std::uint8_t control = 0);
    bool Inquiry(bool cmdDt, bool evpd, std::uint8_t page, std::uint8_t allocation, std::uint8_t control = 0);
    bool ReadBuffer(std::uint8_t mode, std::uint8_t bufferId, std::uint32_t offset, std::uint32_t allocation,
                    std::uint8_t control = 0);
    bool StartStopUnit(bool immediate, std::uint8_t powerCondition, bool loadEject, bool start);
    bool TestUnitReady();
    bool PreventAllowMediumRemoval(bool persistent, bool prevent, std::uint8_t control = 0);
    bool GetConfiguration(std::uint8_t requestType, std::uint16_t startingFeature, std::uint16_t allocation,
                          std::uint8_t control = 0);
    bool ModeSense10(bool disableBlockDescriptors, std::uint8_t pageControl, std::uint8_t pageCode,
                     std::uint16_t allocation, std::uint8_t control = 0);
    // READ BUFFER mode 1, buffer 1; up to 3 attempts.
    bool ReadBufferChunk(std::uint32_t offset, std::uint32_t length);
    // WRITE BUFFER mode 5, buffer 1, from the payload buffer; length 0 goes without data; up to 3 attempts.
    bool WriteBufferChunk(std::uint32_t offset, std::uint32_t length, std::uint8_t control);

private:
    // SendCdb up to `attempts` times, stopping at the first success.
    bool SendWithAttempts(const Cdb& cdb, os::DataDirection direction, std::uint32_t length, int attempts);

    AtapiDevice& device_;
};

}  // namespace atapi
