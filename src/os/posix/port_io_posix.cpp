/*
 * Gives a process access to x86 I/O ports lazily, eight ports at a time, and issues in/out
 * instructions only on ports already granted. The constructor asks for the block at 0x1F0 as a
 * test. If ioperm refuses, the object stays unusable and keeps the reason. After that every read
 * gives 0 and every write is dropped. On other processors the same empty behaviour is fixed at
 * construction.
 */
#include "os/posix/port_io_posix.h"

#include <cerrno>
#include <cstring>

#if (defined(__i386__) || defined(__x86_64__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define ZERFIN_HAVE_IO_PORTS 1
#endif

namespace os::posix {

namespace {
constexpr std::uint16_t kBlock = 8;
constexpr std::uint16_t kTestPorts = 0x1F0;  // the primary IDE channel's command block
}  // namespace

#ifdef ZERFIN_HAVE_IO_PORTS

LinuxPortIo::LinuxPortIo() {
    if (::ioperm(kTestPorts, kBlock, 1) != 0) {
        const int error = errno;
        refusal_ = std::string("I/O port access refused: ioperm needs root (CAP_SYS_RAWIO): ") + std::strerror(error);
        return;
    }
    // 0x1F0 / 8 = 62, so block 62 is marked as granted by the test call.
    granted_.set(kTestPorts / kBlock);
    usable_ = true;
}

bool LinuxPortIo::Granted(std::uint16_t port) {
    if (!usable_) return false;
    const std::size_t block = port / kBlock;
    if (granted_.test(block)) return true;
    // Port 0x1F4 lies in block 62, which asks for ports 496 to 503; a refusal leaves the bit
    // clear, so the next use asks again.
    if (::ioperm(static_cast<unsigned long>(block * kBlock), kBlock, 1) != 0) return false;
    granted_.set(block);
    return true;
}

std::uint8_t LinuxPortIo::ReadByte(std::uint16_t port) { return Granted(port) ? ::inb(port) : 0; }

void LinuxPortIo::WriteByte(std::uint16_t port, std::uint8_t value) {
    if (Granted(port)) ::outb(value, port);
}

std::uint16_t LinuxPortIo::ReadWord(std::uint16_t port) { return Granted(port) ? ::inw(port) : 0; }

void LinuxPortIo::WriteWord(std::uint16_t port, std::uint16_t value) {
    if (Granted(port)) ::outw(value, port);
}

#else

LinuxPortIo::LinuxPortIo() : refusal_("I/O port access is not available on this processor") {}

bool LinuxPortIo::Granted(std::uint16_t) { return false; }
std::uint8_t LinuxPortIo::ReadByte(std::uint16_t) { return 0; }
void LinuxPortIo::WriteByte(std::uint16_t, std::uint8_t) {}
std::uint16_t LinuxPortIo::ReadWord(std::uint16_t) { return 0; }
void LinuxPortIo::WriteWord(std::uint16_t, std::uint16_t) {}

#endif

}  // namespace os::posix
