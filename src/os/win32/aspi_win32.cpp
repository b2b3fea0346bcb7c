// ASPI for Windows: WNASPI32 loaded from the system directory (by its full path there) while the
// program runs, its two entry points bound by name, and the SRB records built for host-adapter
// inquiries, device-type queries and commands.
#include "os/win32/aspi_win32.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "os/win32/aspi_srb.h"
#include "os/win32/system_library.h"

namespace os::win32 {
namespace {

// Wraps a pair of ASPI entry points: each query builds a zeroed SRB, hands it to the command entry
// and reads back the status the manager leaves in it. The raw SRB status is returned, and
// out-parameters are written only when that status is complete.
class EntryPointManager : public AspiManager {
public:
    EntryPointManager(GetAspiSupportInfoEntry supportInfo, SendAspiCommandEntry sendCommand, AspiWait wait)
        : supportInfo_(supportInfo), sendCommand_(sendCommand), wait_(wait) {}

    std::uint32_t SupportInfo() override { return supportInfo_(); }

    std::uint8_t HostAdapterInquiry(std::uint8_t adapter, std::uint8_t& adapterCount) override {
        SRB_HAInquiry srb;
        std::memset(&srb, 0, sizeof srb);
        srb.SRB_Cmd = kScHaInquiry;
        srb.SRB_HaId = adapter;
        sendCommand_(&srb);
        // On any other status the caller's adapterCount keeps its old value, so callers must check
        // the returned status first.
        if (srb.SRB_Status == kAspiStatusComplete) adapterCount = srb.HA_Count;
        return srb.SRB_Status;
    }

    std::uint8_t DeviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                            std::uint8_t& deviceType) override {
        SRB_GDEVBlock srb;
        std::memset(&srb, 0, sizeof srb);
        srb.SRB_Cmd = kScGetDevType;
        srb.SRB_HaId = adapter;
        srb.SRB_Target = target;
        srb.SRB_Lun = lun;
        sendCommand_(&srb);
        // As with the inquiry, deviceType changes only on a completed status.
        if (srb.SRB_Status == kAspiStatusComplete) deviceType = srb.SRB_DeviceType;
        return srb.SRB_Status;
    }

    AspiResult Execute(const AspiRequest& request) override {
        SRB_ExecSCSICmd srb;
        std::memset(&srb, 0, sizeof srb);
        srb.SRB_Cmd = kScExecScsiCmd;
        srb.SRB_HaId = request.adapter;
        srb.SRB_Target = request.target;
        srb.SRB_Lun = request.lun;
        // A buffer goes to the manager only when there is data to move: DataIn with length 0 still
        // sets the direction flag but passes a null pointer.
        const bool data = request.direction != DataDirection::NoData && request.length != 0;
        switch (request.direction) {
            case DataDirection::DataIn: srb.SRB_Flags = kSrbDirIn; break;
            case DataDirection::DataOut: srb.SRB_Flags = kSrbDirOut; break;
            case DataDirection::NoData: srb.SRB_Flags = 0; break;
        }
        srb.SRB_BufLen = request.length;
        srb.SRB_BufPointer = data ? request.buffer : nullptr;
        srb.SRB_SenseLen = kAspiSenseLength;
        srb.SRB_CDBLen = static_cast<std::uint8_t>(request.cdb.size());
        std::memcpy(srb.CDBByte, request.cdb.data(), request.cdb.size());

        // The manager writes the status from its own thread while the command runs.
        std::atomic_ref<std::uint8_t> status(srb.SRB_Status);
        // Each command gets its own manual-reset event, created unsignaled. Poll mode, or a failed
        // CreateEventW, leaves event null and takes the polling branch.
        const HANDLE event = wait_ == AspiWait::Event ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
        if (event != nullptr) {
            // Event notification is added to the direction flags already set, and SRB_PostProc
            // carries the handle the manager signals on completion.
            srb.SRB_Flags |= kSrbEventNotify;
            srb.SRB_PostProc = event;
            sendCommand_(&srb);
            // The command may already have finished inside sendCommand_, so the wait happens only
            // while the status is still pending, and it lasts at most request.waitMilliseconds.
            if (status.load() == kAspiStatusPending) WaitForSingleObject(event, request.waitMilliseconds);
            CloseHandle(event);
        } else {
            sendCommand_(&srb);
            // Polled for no longer than an event would be waited for.
            const DWORD start = GetTickCount();
            while (status.load() == kAspiStatusPending && GetTickCount() - start < request.waitMilliseconds) Sleep(1);
        }

        AspiResult result;
        // If the wait or the polling ran out of time, this can still be the pending status, and
        // the caller gets it as it is.
        result.srbStatus = status.load();
        // The sense bytes are copied whatever the status, the full size of result.sense.
        std::memcpy(result.sense.data(), srb.SenseArea, result.sense.size());
        return result;
    }

private:
    GetAspiSupportInfoEntry supportInfo_;
    SendAspiCommandEntry sendCommand_;
    AspiWait wait_;
};

// The system's WNASPI32: the same records through the library's entry points; freeing the
// library ends the manager.
class LibraryManager final : public EntryPointManager {
public:
    // The library's own manager always waits on events.
    LibraryManager(HMODULE library, GetAspiSupportInfoEntry supportInfo, SendAspiCommandEntry sendCommand)
        : EntryPointManager(supportInfo, sendCommand, AspiWait::Event), library_(library) {}
    // Freeing WNASPI32 here means the bound entry points no longer point into loaded code once the
    // manager is gone.
    ~LibraryManager() override { FreeLibrary(library_); }

private:
    HMODULE library_;
};

class Win32AspiLibrary final : public AspiLibrary {
public:
    // Loads WNASPI32 and binds both entry points by name. Each failing step frees the library and
    // names itself in error, so only a library with both entries bound becomes a manager that owns
    // it.
    std::unique_ptr<AspiManager> Load(AspiLoadError& error) override {
        const HMODULE library = win32::LoadSystemLibrary(L"WNASPI32.DLL");
        if (library == nullptr) {
            error = AspiLoadError::LibraryMissing;
            return nullptr;
        }
        const auto supportInfo =
            reinterpret_cast<GetAspiSupportInfoEntry>(reinterpret_cast<void*>(GetProcAddress(library, "GetASPI32SupportInfo")));
        if (supportInfo == nullptr) {
            FreeLibrary(library);
            error = AspiLoadError::SupportInfoMissing;
            return nullptr;
        }
        const auto sendCommand =
            reinterpret_cast<SendAspiCommandEntry>(reinterpret_cast<void*>(GetProcAddress(library, "SendASPI32Command")));
        if (sendCommand == nullptr) {
            FreeLibrary(library);
            error = AspiLoadError::SendCommandMissing;
            return nullptr;
        }
        error = AspiLoadError::None;
        return std::make_unique<LibraryManager>(library, supportInfo, sendCommand);
    }
};

}  // namespace

// Binds a caller-supplied pair of entry points; no library is owned, so nothing is freed when the
// returned manager is destroyed.
std::unique_ptr<AspiManager> MakeAspiManager(GetAspiSupportInfoEntry supportInfo, SendAspiCommandEntry sendCommand,
                                             AspiWait wait) {
    return std::make_unique<EntryPointManager>(supportInfo, sendCommand, wait);
}

// The void pointer is the HANDLE that Execute put in SRB_PostProc.
void SignalAspiEvent(void* event) { SetEvent(static_cast<HANDLE>(event)); }

}  // namespace os::win32

namespace os {

// One loader per process, built on the first call.
AspiLibrary& SystemAspi() {
    static win32::Win32AspiLibrary library;
    return library;
}

}  // namespace os
