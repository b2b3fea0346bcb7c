// Devices opened by name and driven with device-control requests (CreateFileA, DeviceIoControl,
// QueryDosDeviceA).
#include <windows.h>

#include <cstring>
#include <vector>

#include "os/device_channel.h"
#include "os/win32/mtk_records.h"

namespace os {
namespace {

// Owns one device handle and closes it on destruction.
class Win32DeviceHandle final : public DeviceHandle {
public:
    explicit Win32DeviceHandle(HANDLE handle) : handle_(handle) {}
    ~Win32DeviceHandle() override { CloseHandle(handle_); }

    bool Control(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                 std::uint32_t& returned, std::uint32_t& error, std::span<std::uint8_t> destination,
                 std::size_t destinationOffset) override {
        // The request works on a copy of the input, so patching in the destination address never
        // touches the caller's bytes.
        std::vector<std::uint8_t> record(input.begin(), input.end());
        if (!destination.empty()) {
            // The driver takes a 32-bit address: a buffer above 4 GiB cannot be handed to it.
            const auto address = reinterpret_cast<std::uintptr_t>(destination.data());
            // The four address bytes must fit inside the record: with a 16-byte input, offset 12
            // is accepted and offset 13 is refused.
            if (address > 0xFFFFFFFFu || destinationOffset + 4 > record.size()) {
                error = ERROR_INVALID_PARAMETER;
                return false;
            }
            const auto address32 = static_cast<std::uint32_t>(address);
            // The address is written in the machine's byte order, replacing whatever the input
            // held at that offset.
            std::memcpy(record.data() + destinationOffset, &address32, 4);
        }
        DWORD bytes = 0;
        // Empty spans go out as null pointers with length 0.
        const BOOL ok = DeviceIoControl(handle_, code, record.empty() ? nullptr : record.data(),
                                        static_cast<DWORD>(record.size()), output.empty() ? nullptr : output.data(),
                                        static_cast<DWORD>(output.size()), &bytes, nullptr);
        // The byte count is reported even when the request fails.
        returned = bytes;
        if (!ok) {
            error = GetLastError();
            return false;
        }
        return true;
    }

private:
    HANDLE handle_;
};

class Win32DeviceChannel final : public DeviceChannel {
public:
    std::unique_ptr<DeviceHandle> Open(const std::string& path, const DeviceOpenMode& mode,
                                       std::uint32_t& error) override {
        // The open mode's access, share, disposition and flags go to CreateFileA unchanged; error
        // is set only on failure.
        const HANDLE handle = CreateFileA(path.c_str(), mode.access, mode.share, nullptr, mode.disposition, mode.flags,
                                          nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return nullptr;
        }
        return std::make_unique<Win32DeviceHandle>(handle);
    }

    bool QueryDosDevice(const std::string& name, std::string& target) override {
        char buffer[1024] = {};
        // A target longer than the buffer makes the call fail, which is reported as false.
        const DWORD length = QueryDosDeviceA(name.c_str(), buffer, sizeof buffer);
        if (length == 0) return false;
        target = buffer;  // the first of the NUL-separated targets
        return true;
    }
};

}  // namespace

// One channel per process, built on the first call.
DeviceChannel& SystemDeviceChannel() {
    static Win32DeviceChannel channel;
    return channel;
}

}  // namespace os
