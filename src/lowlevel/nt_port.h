#pragma once
// The port-I/O wrapper of the port-level back-end over the port-I/O kit, a product of another
// firm that a vendor packs into the program (its library and, for the NT family, its kernel
// driver). Construction puts the kit in place: the driver's service key in the registry
// (demand start), the files in the system directory (a folder only administrators can write),
// each written from the program's own copy unless the file there already has exactly that
// content, and read back after writing; the driver's service created when it does not exist and
// started when it does not run. The library is then loaded by its full path in the system
// directory, never by its bare name, and tested. Destruction leaves the machine's services as
// they were: a service (and service key) this object created is stopped and deleted, one it only
// started is stopped; files stay, as the next run reuses them. The object is the port-I/O seam of
// the task-file code; while it is unusable its reads give 0 and its writes do nothing, and
// Failure() says why, for the run log.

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
    // Releases the library, then takes back what the construction added to the services.
    ~TNtPort() override;
    TNtPort(const TNtPort&) = delete;
    TNtPort& operator=(const TNtPort&) = delete;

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
    // Keeps a file at `path` that holds exactly `content`; otherwise writes `content` there and
    // reads it back. False when the file does not hold `content` afterwards.
    bool PlaceFile(const std::string& path, std::span<const std::uint8_t> content);
    // Creates the service when it does not exist and starts it when it does not run; what could
    // not be done is kept in `serviceFailure_`.
    void CreateAndStartService();
    // Stops the service when this object started it; deletes the service and its key when
    // neither was there before.
    void RemoveWhatThisRunAdded();

    NtPortSeams seams_;
    PortIoKitFiles kit_;
    std::unique_ptr<os::PortIo> ports_;
    bool usable_ = false;
    std::string failure_;
    std::string serviceFailure_;
    bool existedBefore_ = false;   // the service or its key was there before this object
    bool keyCreated_ = false;      // this object created the service key
    bool serviceCreated_ = false;  // this object created the service
    bool serviceStarted_ = false;  // this object started the service
};

}  // namespace lowlevel
