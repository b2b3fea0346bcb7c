#pragma once
// Devices opened by name ("\\.\MtkSys", "\\.\scsi0:") and driven with device-control requests:
// the vendor's kernel driver of the IDE-channel path. The Win32 implementation uses CreateFileA,
// DeviceIoControl and QueryDosDeviceA; the simulated machine answers with its simulated driver.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace os {

// How a device is opened, in the values of CreateFile.
struct DeviceOpenMode {
    std::uint32_t access = 0;       // GENERIC_READ 0x80000000 | GENERIC_WRITE 0x40000000, or 0
    std::uint32_t share = 0;        // FILE_SHARE_READ 1 | FILE_SHARE_WRITE 2, or 0
    std::uint32_t disposition = 0;  // CREATE_NEW 1, OPEN_EXISTING 3, or 0 (the 9x dynamic-driver load)
    std::uint32_t flags = 0;        // FILE_ATTRIBUTE_NORMAL 0x80, or 0
};

inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareRead = 1;
inline constexpr std::uint32_t kShareWrite = 2;
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kAttributeNormal = 0x80;

// One opened device; destroying the object closes the handle.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;

    // One device-control request. `input` and `output` are the request's buffers as the driver
    // defines them; `returned` receives the number of output bytes the driver reported.
    // `destination` is for requests whose input record carries the address of a caller buffer
    // that the driver fills (the driver's block read): the implementation writes that buffer's
    // address into the record at `destinationOffset` as the platform requires. False, with the
    // system's error code in `error`, when the request fails.
    virtual bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                         std::uint32_t& returned, std::uint32_t& error, std::span<std::uint8_t> destination = {},
                         std::size_t destinationOffset = 0) = 0;
};

class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;

    // Opens the device path ("\\.\Name"). Null, with the system's error code, when it cannot be
    // opened (2: no such device; 80: CREATE_NEW on a device already opened exclusively).
    virtual std::unique_ptr<DeviceHandle> Open(const std::string& path, const DeviceOpenMode& mode,
                                               std::uint32_t& error) = 0;

    // The kernel object an MS-DOS device name ("scsi0:") stands for; false when the name is not
    // defined.
    virtual bool QueryDosDevice(const std::string& name, std::string& target) = 0;
};

// The devices of the running Windows (CreateFileA, DeviceIoControl, QueryDosDeviceA). Windows
// builds only.
DeviceChannel& SystemDeviceChannel();

}  // namespace os
