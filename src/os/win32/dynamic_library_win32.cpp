// Libraries loaded by name from the system directory (by their full path there) and their entry
// points (GetProcAddress).
#include <windows.h>

#include "os/dynamic_library.h"
#include "os/win32/system_library.h"
#include "os/win32/utf.h"

namespace os {
namespace {

class Win32Library final : public DynamicLibrary {
public:
    explicit Win32Library(HMODULE module) : module_(module) {}
    ~Win32Library() override { FreeLibrary(module_); }

    void* EntryPoint(const std::string& name) override {
        return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
    }

private:
    HMODULE module_;
};

class Win32Loader final : public LibraryLoader {
public:
    std::unique_ptr<DynamicLibrary> Load(const std::string& name) override {
        const HMODULE module = win32::LoadSystemLibrary(win32::Widen(name));
        if (module == nullptr) return nullptr;
        return std::make_unique<Win32Library>(module);
    }
};

}  // namespace

LibraryLoader& SystemLibraries() {
    static Win32Loader loader;
    return loader;
}

}  // namespace os
