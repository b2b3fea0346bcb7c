/*
 * Builds a TNtPort from the injected seams and the kit's library and driver images, taken from the
 * named kit area or else the program's own, and passes its failure text back.
 */
#include "lowlevel/nt_port_access.h"

namespace lowlevel {

PortIoKitFiles KitFilesOf(const common::PortIoKitArea& area) {
    return {common::KitFileImage(area, common::KitFile::Library), common::KitFileImage(area, common::KitFile::Driver)};
}

std::unique_ptr<os::PortIo> NtPortAccess::CreatePortAccess(std::string& failure) {
    auto ports = std::make_unique<TNtPort>(seams_, KitFilesOf(area_ != nullptr ? *area_ : common::g_PortIoKitArea));
    failure = ports->Failure();
    return ports;
}

}  // namespace lowlevel
