#pragma once
// Libraries loaded by name while the program runs, and their entry points looked up by name.
// Operating-system functions that older systems lack (IsWow64Process, CheckTokenMembership,
// GetNativeSystemInfo, the SetupAPI and configuration-manager functions, ASPI, the port-I/O
// library) are bound this way: an operation whose entry point is missing fails at once.

#include <memory>
#include <string>

namespace os {

// One loaded library. Destroying the object releases the library (FreeLibrary); addresses
// obtained from it must not be used afterwards.
class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;

    // The address of the exported entry point `name` (exact, case-sensitive name, no ordinal),
    // or nullptr when the library does not export it. Never fails otherwise.
    // The simulated libraries answer a marker address for the entry points they declare: it
    // tells that the entry point exists and must never be called. Only the Win32
    // implementations of the os interfaces call what they bind, and they bind through the
    // Win32 loader.
    virtual void* EntryPoint(const std::string& name) = 0;

    bool Has(const std::string& name) { return EntryPoint(name) != nullptr; }
};

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;

    // Loads the library `name` ("advapi32.dll", "kernel32", "setupapi.dll"; a name without an
    // extension means ".dll"; the case of the name does not matter). On Windows the library is
    // taken from the system directory only, by its full path there: a file of that name beside
    // the program or in the current directory is never loaded. Returns null when the library
    // cannot be found or loaded, or `name` holds a folder; nothing else is reported.
    virtual std::unique_ptr<DynamicLibrary> Load(const std::string& name) = 0;
};

// The loader of the running Windows (LoadLibraryExW by full path / GetProcAddress). Windows builds only.
LibraryLoader& SystemLibraries();

}  // namespace os
