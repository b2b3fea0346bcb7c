#pragma once
// Port I/O for a Linux process on a PC: the kernel lets a process reach I/O ports with
// in/out instructions once it has asked for them with ioperm(2), which needs root (or
// CAP_SYS_RAWIO). Without that right, or on a processor without I/O ports, the object is
// unusable and says why; its reads then give 0 and its writes do nothing, as the port-I/O seam
// promises, so a channel probed through it shows no unit.

#include <bitset>
#include <cstdint>
#include <string>

#include "os/port_io.h"

namespace os::posix {

class LinuxPortIo final : public os::PortIo {
public:
    // Asks for the primary IDE channel's ports as the test access.
    LinuxPortIo();

    bool Usable() const override { return usable_; }
    // Why the object is unusable ("" when it is usable), for the run log.
    const std::string& Refusal() const { return refusal_; }

    std::uint8_t ReadByte(std::uint16_t port) override;
    void WriteByte(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadWord(std::uint16_t port) override;
    void WriteWord(std::uint16_t port, std::uint16_t value) override;

private:
    // Ports are asked for in blocks of eight (one command block) the first time one is used;
    // an in/out instruction on a port not granted would end the process.
    bool Granted(std::uint16_t port);

    bool usable_ = false;
    std::string refusal_;
    std::bitset<65536 / 8> granted_;
};

}  // namespace os::posix
