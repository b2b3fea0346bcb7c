#pragma once
// Entry points of newer systems, bound at run time by name, so that the program still starts on
// systems that lack them: null when the module or the entry point is missing.

#include <windows.h>

namespace ui::win32 {

template <typename Function>
Function BindEntryPoint(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = LoadLibraryW(module);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace ui::win32
