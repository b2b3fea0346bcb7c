#pragma once
// The port back-end's port access on the Windows family: a TNtPort over the port-I/O kit the
// program carries (its own kit area unless another is named).

#include "common/environment.h"
#include "common/port_io_kit_area.h"
#include "lowlevel/nt_port.h"

namespace lowlevel {

// The kit's files as packed into `area`; empty spans where nothing was packed.
PortIoKitFiles KitFilesOf(const common::PortIoKitArea& area);

class NtPortAccess final : public common::PortAccessService {
public:
    // `area` null: the program's own kit area.
    NtPortAccess(NtPortSeams seams, const common::PortIoKitArea* area = nullptr) : seams_(seams), area_(area) {}

    std::unique_ptr<os::PortIo> CreatePortAccess(std::string& failure) override;

private:
    NtPortSeams seams_;
    const common::PortIoKitArea* area_;
};

}  // namespace lowlevel
