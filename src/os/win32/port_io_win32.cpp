// The port-I/O kit's library on Windows: "ntport.dll" loaded by the full path it is given
// (LoadLibraryExW) and its five functions bound by name (GetProcAddress).
#include <windows.h>

#include <array>
#include <string>

#include "os/port_io_library.h"
#include "os/win32/utf.h"

namespace os {
namespace {

// The kit's exports use the system's calling convention. Port numbers, bytes and words travel
// as whole 32-bit stack slots and results come back in a whole register, so widening them
// here reads the same whichever integer width the kit declares.
using InportFunction = int(WINAPI*)(int port);
using OutportFunction = void(WINAPI*)(int port, int value);
using GetLastStateFunction = int(WINAPI*)(char* text);

// Room for the text GetLastState fills in; the buffer starts zeroed, and after the test only the
// returned state number is used, never this text.
constexpr std::size_t kStateTextSize = 292;
// The port read once by InportW right after loading, so that GetLastState has an access to report
// on; the value read is thrown away.
constexpr int kTestPort = 0x71;

// "C:\..." or "\\server\...": a path the loader takes as it is, without a search.
bool FullPath(const std::string& path) {
    // Example: "C:\kit\ntport.dll" has ':' at index 1 and '\' at index 2, so it counts;
    // "ntport.dll", "kit\ntport.dll" and the drive-relative "C:ntport.dll" do not.
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.rfind("\\\\", 0) == 0;
}

// Gives null when the module has no export of that name; the cast through a plain function pointer
// turns FARPROC into the wanted signature, and Load checks every result for null before any call.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
    const FARPROC address = GetProcAddress(module, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// Owns the loaded module and frees it when destroyed, so the bound pointers are valid for exactly
// as long as this object lives; copying is deleted so the module is freed only once. When not
// usable, reads give 0 and writes do nothing.
class KitPorts final : public PortIo {
public:
    KitPorts(HMODULE module, InportFunction inport, OutportFunction outport, InportFunction inportWord,
             OutportFunction outportWord, bool usable)
        : module_(module), inport_(inport), outport_(outport), inportWord_(inportWord), outportWord_(outportWord),
          usable_(usable) {}
    ~KitPorts() override { FreeLibrary(module_); }
    KitPorts(const KitPorts&) = delete;
    KitPorts& operator=(const KitPorts&) = delete;

    bool Usable() const override { return usable_; }
    std::uint8_t ReadByte(std::uint16_t port) override {
        return usable_ ? static_cast<std::uint8_t>(inport_(port)) : 0;
    }
    void WriteByte(std::uint16_t port, std::uint8_t value) override {
        if (usable_) outport_(port, value);
    }
    std::uint16_t ReadWord(std::uint16_t port) override {
        return usable_ ? static_cast<std::uint16_t>(inportWord_(port)) : 0;
    }
    void WriteWord(std::uint16_t port, std::uint16_t value) override {
        if (usable_) outportWord_(port, value);
    }

private:
    HMODULE module_;
    InportFunction inport_;
    OutportFunction outport_;
    InportFunction inportWord_;
    OutportFunction outportWord_;
    bool usable_;
};

class Win32PortIoLibrary final : public PortIoLibrary {
public:
    std::unique_ptr<PortIo> Load(const std::string& path, std::string& failure) override {
        // Only full paths get as far as the loader, so the library is never looked for in the
        // current directory or on the search path.
        if (!FullPath(path)) {
            failure = "\"" + path + "\" is not a full path: the port-I/O kit's library is not searched for";
            return nullptr;
        }
        const HMODULE module = LoadLibraryExW(win32::Widen(path).c_str(), nullptr, 0);
        if (module == nullptr) {
            failure = "\"" + path + "\" does not load (error " + std::to_string(GetLastError()) + ")";
            return nullptr;
        }
        const auto inport = Bind<InportFunction>(module, "Inport");
        const auto outport = Bind<OutportFunction>(module, "Outport");
        const auto inportWord = Bind<InportFunction>(module, "InportW");
        const auto outportWord = Bind<OutportFunction>(module, "OutportW");
        const auto lastState = Bind<GetLastStateFunction>(module, "GetLastState");
        const std::pair<const char*, bool> bound[] = {{"Inport", inport != nullptr},
                                                      {"Outport", outport != nullptr},
                                                      {"InportW", inportWord != nullptr},
                                                      {"OutportW", outportWord != nullptr},
                                                      {"GetLastState", lastState != nullptr}};
        // Stops at the first missing export, frees the module and names that export; the message
        // says "ntport.dll" whatever file `path` named.
        for (const auto& [name, present] : bound) {
            if (present) continue;
            FreeLibrary(module);
            failure = std::string("\"ntport.dll\" has no entry point \"") + name + "\"";
            return nullptr;
        }
        // The test read, which makes the kit touch a port before anything else is trusted.
        inportWord(kTestPort);
        std::array<char, kStateTextSize> text{};
        const int state = lastState(text.data());
        if (state != 0) failure = "the port-I/O kit's test access failed (state " + std::to_string(state) + ")";
        // A failed test still returns an object, marked unusable and with `failure` set, so
        // callers must check Usable() and not only null.
        return std::make_unique<KitPorts>(module, inport, outport, inportWord, outportWord, state == 0);
    }
};

}  // namespace

PortIoLibrary& SystemPortIoLibrary() {
    static Win32PortIoLibrary library;
    return library;
}

}  // namespace os
