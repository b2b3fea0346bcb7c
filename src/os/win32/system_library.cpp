/*
 * Loads system libraries by full path and narrows the process's DLL search. RestrictLibrarySearch
 * binds the newer kernel32 calls by name at run time. LoadSystemLibrary checks that the name is a
 * plain file name, builds the path with SystemLibraryPath and loads exactly that file.
 */
#include "os/win32/system_library.h"

#include <vector>

namespace os::win32 {

namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD flags);
using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR directory);

template <typename Function>
Function KernelEntryPoint(const char* name) {
    // kernel32 is in every process from its start: asking for it loads nothing.
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

// Rejects an empty name, any name holding \, / or : (so C:x.dll fails), and the names . and ..
bool PlainFileName(std::wstring_view name) {
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring_view::npos && name != L"." && name != L"..";
}

}  // namespace

bool RestrictLibrarySearch() {
    bool restricted = false;
    if (const auto setDefault = KernelEntryPoint<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories")) {
        restricted = setDefault(kSearchSystem32) != FALSE;
    }
    // SetDllDirectoryW came with Windows XP SP1; bound at run time as well.
    if (const auto setDirectory = KernelEntryPoint<SetDllDirectoryFunction>("SetDllDirectoryW")) setDirectory(L"");
    // Returns true only when SetDefaultDllDirectories exists and succeeded; the result of
    // SetDllDirectoryW does not count.
    return restricted;
}

std::wstring SystemLibraryPath(std::wstring_view name) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    // A buffer that is too short makes GetSystemDirectoryW return the size it needs, so one retry
    // is made with that much room.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size()) return {};
    std::wstring path(buffer.data(), length);
    if (path.back() != L'\\') path += L'\\';
    return path.append(name);
}

HMODULE LoadSystemLibrary(std::wstring_view name) {
    if (!PlainFileName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring path = SystemLibraryPath(name);
    if (path.empty()) return nullptr;
    // ".dll" is added only when the name has no dot at all: setupapi becomes setupapi.dll.
    if (name.find(L'.') == std::wstring_view::npos) path += L".dll";
    return LoadLibraryExW(path.c_str(), nullptr, 0);
}

}  // namespace os::win32
