// Port I/O on Linux without the right to it: the object refuses cleanly, says why, and its
// accesses neither reach the ports nor end the process.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "os/posix/port_io_posix.h"

namespace os::posix {
namespace {

// The checks run in a child that is an ordinary user (root becomes nobody first, losing every
// capability); a port access the kernel refused would end the child with SIGSEGV.
TEST(LinuxPortIoTest, WithoutPrivilegeItRefusesCleanly) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        LinuxPortIo ports;
        if (ports.Usable()) ::_exit(91);
        if (ports.Refusal().find("I/O port access") == std::string::npos) ::_exit(92);
        ports.WriteByte(0x1F6, 0xA0);
        ports.WriteByte(0x1F7, 0x08);
        ports.WriteWord(0x1F0, 0x1234);
        ports.WriteByte(0xC000, 0x01);
        if (ports.ReadByte(0x1F7) != 0 || ports.ReadWord(0x1F0) != 0 || ports.ReadByte(0x3F6) != 0) ::_exit(93);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "90: could not become nobody, 91: usable, 92: no reason, 93: a read gave data";
}

}  // namespace
}  // namespace os::posix
