#include "lowlevel/nt_port_access.h"

namespace lowlevel {

PortIoKitFiles KitFilesOf(const app::PortIoKitArea& area) {
    return {app::KitFileImage(area, app::KitFile::Library), app::KitFileImage(area, app::KitFile::Driver)};
}

std::unique_ptr<os::PortIo> NtPortAccess::CreatePortAccess(std::string& failure) {
    auto ports = std::make_unique<TNtPort>(seams_, KitFilesOf(area_ != nullptr ? *area_ : app::g_PortIoKitArea));
    failure = ports->Failure();
    return ports;
}

}  // namespace lowlevel
