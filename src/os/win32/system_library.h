#pragma once
// Where the elevated program takes its libraries from. A library found by the system's search
// order could come from the program's own folder (a download folder that any process of the user
// can write) or the current directory: so the process's search is narrowed to the system
// directory first thing at start-up, and every library the program loads itself is named by its
// full path in the system directory.

#include <windows.h>

#include <string>
#include <string_view>

namespace os::win32 {

// Narrows the DLL search of the whole process: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
// where the system has it (bound at run time: Windows XP, and Vista and 7 without their loader
// update, lack it), and SetDllDirectoryW(L"") to take the current directory out of the search.
// Called before anything else runs. True when the search is restricted to the system directory;
// false when only the current directory could be removed (the program's folder then stays in
// the search of libraries loaded by bare name, which the program itself never does).
bool RestrictLibrarySearch();

// The system directory (GetSystemDirectoryW) followed by "\" and `name`; "" when the system
// directory cannot be read. `name` is a plain file name ("setupapi.dll").
std::wstring SystemLibraryPath(std::wstring_view name);

// Loads the library `name` ("setupapi.dll"; a name without an extension means ".dll") from the
// system directory only, by its full path (LoadLibraryExW). Null, with the system's error, when
// it is not there, does not load, or `name` is not a plain file name (it holds a folder or a
// drive).
HMODULE LoadSystemLibrary(std::wstring_view name);

}  // namespace os::win32
