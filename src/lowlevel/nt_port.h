#pragma once
// The port-I/O wrapper of the port-level back-end over the port-I/O kit, a product of another
// firm that a vendor packs into the program (its library and, for the NT family, its kernel
// driver). Construction puts the kit in place: the driver's service key in the registry, the
// files in the system directory when they are missing or of another size, the driver's service
// created and started when a file was written; then the library is loaded and tested. The object
// is the port-I/O seam of the task-file code; while it is unusable its reads give 0 and its
// writes do nothing, and Failure() says why, for the run log.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "os/files.h"
#include "os/port_io.h"
#include "os/port_io_library.h"
#include "os/registry.h"
#include "os/services.h"
#include "os/system_info.h"

namespace lowlevel {

// The kit's two files as the program carries them; empty when the program was packed without.
struct PortIoKitFiles {
    std::span<const std::uint8_t> library;  // "ntport.dll"
    std::span<const std::uint8_t> driver;   // "zntport.sys", the NT family's kernel driver
};

struct NtPortSeams {
    os::SystemInfo& system;
    os::Registry& registry;
    os::Files& files;
    os::Services& services;
    os::PortIoLibrary& library;
};

inline constexpr char kNtPortServiceName[] = "zntport";
inline constexpr char kNtPortServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\zntport";
inline constexpr char kNtPortDisplayName[] = "NTPort Library Driver";
inline constexpr char kNtPortLibraryName[] = "ntport.dll";
inline constexpr char kNtPortDriverName[] = "zntport.sys";

class TNtPort final : public os::PortIo {
public:
    TNtPort(NtPortSeams seams, PortIoKitFiles kit);

    // Puts the kit's files, registry entry and service in place; true when the files are there.
    bool Install();

    bool Usable() const override { return usable_; }
    // Why the object is unusable; "" when it is usable.
    const std::string& Failure() const { return failure_; }

    std::uint8_t ReadByte(std::uint16_t port) override { return usable_ ? ports_->ReadByte(port) : 0; }
    void WriteByte(std::uint16_t port, std::uint8_t value) override {
        if (usable_) ports_->WriteByte(port, value);
    }
    std::uint16_t ReadWord(std::uint16_t port) override { return usable_ ? ports_->ReadWord(port) : 0; }
    void WriteWord(std::uint16_t port, std::uint16_t value) override {
        if (usable_) ports_->WriteWord(port, value);
    }

private:
    bool NtFamily();
    void RegisterServiceKey(const std::string& systemDirectory);
    // Writes `content` to `path` unless a file of exactly its size is there; false when the
    // file is not there afterwards. `written` is set when it wrote.
    bool PlaceFile(const std::string& path, std::span<const std::uint8_t> content, bool& written);
    void CreateAndStartService();

    NtPortSeams seams_;
    PortIoKitFiles kit_;
    std::unique_ptr<os::PortIo> ports_;
    bool usable_ = false;
    std::string failure_;
};

}  // namespace lowlevel
