#pragma once
// Byte and word transfers to I/O ports, for the port-level ATA/ATAPI code that talks to an IDE
// channel's task-file registers directly. On Windows a port-I/O library bound at run time gives
// them, on Linux ioperm with inb/outb/inw/outw (root only), in tests the simulated machine's bus.
//
// An unusable port-I/O means reads return 0 and writes do nothing, so probing a channel finds no
// unit and the port back-end stays out of the way instead of failing loudly.

#include <cstdint>

namespace os {

class PortIo {
public:
    virtual ~PortIo() = default;

    // Every means of reaching the ports is in place and a test access succeeded.
    virtual bool Usable() const = 0;

    virtual std::uint8_t ReadByte(std::uint16_t port) = 0;
    virtual void WriteByte(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint16_t ReadWord(std::uint16_t port) = 0;
    virtual void WriteWord(std::uint16_t port, std::uint16_t value) = 0;
};

}  // namespace os
