// The port-I/O kit's library bound on Windows, run under Wine against a stand-in kit placed
// beside the test: loaded by its full path, the five functions found by name, the test access,
// the transfers; a name that is not a full path is never searched for.
#include <windows.h>

#include <gtest/gtest.h>

#include "os/port_io_library.h"
#include "os/win32/utf.h"

namespace {

// The stand-in kit's full path: "ntport.dll" in the test program's folder.
std::string KitBesideTheProgram() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return os::win32::Narrow(folder + L"ntport.dll");
}

TEST(PortIoLibraryWin32, TheKitIsLoadedByItsFullPathBoundByNameAndTestedBeforeUse) {
    std::string failure;
    const auto ports = os::SystemPortIoLibrary().Load(KitBesideTheProgram(), failure);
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

TEST(PortIoLibraryWin32, ANameThatIsNotAFullPathIsRefused) {
    for (const char* name : {"ntport.dll", "ntport", ".\\ntport.dll"}) {
        std::string failure;
        EXPECT_EQ(os::SystemPortIoLibrary().Load(name, failure), nullptr) << name;
        EXPECT_NE(failure.find("is not a full path"), std::string::npos) << name << ": " << failure;
    }
}

}  // namespace
