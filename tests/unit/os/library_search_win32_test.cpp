// The elevated program's library search, run under Wine with a stand-in "ntport.dll" planted
// beside the test program, as a file dropped into a download folder would be: once the search is
// narrowed, neither the process's own search nor any loader of the program takes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "os/dynamic_library.h"
#include "os/port_io_library.h"
#include "os/win32/system_library.h"
#include "os/win32/utf.h"

namespace {

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder;
}

class LibrarySearchWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { restricted_ = os::win32::RestrictLibrarySearch(); }

    void SetUp() override {
        // The planted library is there and would load when named by its path: what follows is
        // about the search alone.
        const std::wstring planted = ProgramFolder() + L"ntport.dll";
        ASSERT_NE(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing planted beside the test";
        ASSERT_EQ(GetModuleHandleW(L"ntport.dll"), nullptr) << "the planted library is loaded already";
    }

    static bool restricted_;
};

bool LibrarySearchWin32::restricted_ = false;

TEST_F(LibrarySearchWin32, ThePlantedLibraryIsNotFoundByName) {
    EXPECT_TRUE(restricted_) << "the system has SetDefaultDllDirectories, so the search is narrowed";
    const HMODULE bare = LoadLibraryW(L"ntport.dll");
    EXPECT_EQ(bare, nullptr) << "the process's own search took the library beside the program";
    if (bare != nullptr) FreeLibrary(bare);
}

TEST_F(LibrarySearchWin32, TheProgramsLoadersTakeLibrariesFromTheSystemDirectoryOnly) {
    EXPECT_EQ(os::SystemLibraries().Load("ntport.dll"), nullptr);
    EXPECT_EQ(os::SystemLibraries().Load("ntport"), nullptr);
    EXPECT_EQ(os::win32::LoadSystemLibrary(L"ntport.dll"), nullptr);
    EXPECT_EQ(os::SystemLibraries().Load("..\\ntport.dll"), nullptr) << "a name with a folder is refused";

    // The kit's library where the program writes it: the system directory, which has none here.
    std::string failure;
    const std::string kitPath = os::win32::Narrow(os::win32::SystemLibraryPath(L"ntport.dll"));
    ASSERT_FALSE(kitPath.empty());
    EXPECT_EQ(os::SystemPortIoLibrary().Load(kitPath, failure), nullptr);
    EXPECT_NE(failure.find("does not load"), std::string::npos) << failure;
    EXPECT_EQ(GetModuleHandleW(L"ntport.dll"), nullptr);
}

TEST_F(LibrarySearchWin32, SystemLibrariesStillLoad) {
    const std::pair<const char*, const char*> libraries[] = {
        {"kernel32", "GetSystemDirectoryW"}, {"advapi32.dll", "OpenSCManagerW"}, {"SETUPAPI.DLL", "SetupDiGetClassDevsA"}};
    for (const auto& [name, entryPoint] : libraries) {
        const auto library = os::SystemLibraries().Load(name);
        ASSERT_NE(library, nullptr) << name;
        EXPECT_TRUE(library->Has(entryPoint)) << name;
    }
}

}  // namespace
