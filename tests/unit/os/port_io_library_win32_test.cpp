// The port-I/O kit's library bound on Windows, run under Wine against a stand-in kit placed
// beside the test: the five functions found by name, the test access, the transfers.
#include <gtest/gtest.h>

#include "os/port_io_library.h"

namespace {

TEST(PortIoLibraryWin32, TheKitIsBoundByNameAndTestedBeforeUse) {
    std::string failure;
    const auto ports = os::SystemPortIoLibrary().Load(failure);
    ASSERT_NE(ports, nullptr) << failure;
    ASSERT_TRUE(ports->Usable()) << failure;
    EXPECT_EQ(failure, "");

    ports->WriteByte(0x1F6, 0xB0);
    EXPECT_EQ(ports->ReadByte(0x1F6), 0xB0);
    ports->WriteWord(0x1F0, 0xEB14);
    EXPECT_EQ(ports->ReadWord(0x1F0), 0xEB14);
    EXPECT_EQ(ports->ReadByte(0x1F0), 0x14) << "a word is the low byte first";
    EXPECT_EQ(ports->ReadByte(0x1F1), 0xEB);
}

}  // namespace
