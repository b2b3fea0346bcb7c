#pragma once
// Entry points of newer systems, bound at run time by name, so that the program still starts on
// systems that lack them: null when the module or the entry point is missing. A module that is
// not loaded yet is taken from the system directory only, by its full path there.

#include <windows.h>

#include "os/win32/system_library.h"

namespace ui::win32 {

template <typename Function>
Function BindEntryPoint(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = os::win32::LoadSystemLibrary(module);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace ui::win32
