#pragma once
// Finding the CD/DVD drives the storage stack exposes: by drive letter with the pass-through's
// address query (NT family), or through ASPI's host adapters, targets and units (95/98/ME
// family, ASPI loaded once here, its loader's failures shown through the error box). The table
// comes out sorted by address, present slots first.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "atapi/drive_info.h"
#include "os/aspi.h"
#include "os/scsi_transport.h"

namespace atapi {

// Shows an error message box (text, caption) on behalf of the drive object: the ASPI loader's
// failures. The user interface supplies it; without one nothing is shown.
using ErrorBoxCallback = std::function<void(const std::string& text, const std::string& caption)>;

// The device name of a drive root ("E:\" gives "\\.\E:").
std::string DeviceName(const char* root);

class DriveScan {
public:
    using Table = std::array<DriveInfo, kDriveSlots>;

    DriveScan(os::StorageSystem& storage, os::AspiLibrary& aspiLibrary, ErrorBoxCallback showError);
    ~DriveScan();
    DriveScan(const DriveScan&) = delete;
    DriveScan& operator=(const DriveScan&) = delete;

    // Loads ASPI and checks its support information; false (after the box) when it cannot be used.
    bool LoadAspi();
    // The loaded ASPI manager; null when ASPI is not loaded.
    os::AspiManager* Aspi() const { return aspi_.get(); }

    // Fills `drives` afresh (through ASPI when `viaAspi`) and answers how many are present; an
    // open that fails leaves its system error in `lastOpenError`.
    int Scan(bool viaAspi, Table& drives, std::uint32_t& lastOpenError);

private:
    void ScanDriveLetters(Table& drives, std::uint32_t& lastOpenError);
    void ScanAspi(Table& drives);
    // Present slots in ascending address order from slot 0; answers their count.
    static int SortDrives(Table& drives);

    os::StorageSystem& storage_;
    os::AspiLibrary& aspiLibrary_;
    ErrorBoxCallback showError_;
    std::unique_ptr<os::AspiManager> aspi_;
};

}  // namespace atapi
