#include "lowlevel/mtk_requests.h"

namespace lowlevel {

namespace {

struct RequestCodes {
    std::uint32_t nt;
    std::uint32_t vxd;
};

// Indexed by MtkRequest.
constexpr std::array<RequestCodes, 17> kCodes = {{
    {0x95002400, 0},       // PortRead
    {0x95002404, 0},       // PortWrite
    {0, 0x1000},           // PciRead
    {0, 0x1001},           // PciWrite
    {0, 0x1003},           // StopCdrom
    {0x95002414, 0x1009},  // ChangeDevice
    {0x95002448, 0x1013},  // IdentifyNoWait
    {0x9500241C, 0x100A},  // ReadFlashMem
    {0x9500245C, 0x1018},  // ReadOneSectorFlashMem
    {0x95002424, 0x1006},  // WritePageFlashMem
    {0x95002444, 0x1012},  // WriteFlashMemNonBlock
    {0x95002428, 0x100B},  // IdentifyFlashMem
    {0x9500242C, 0x100C},  // EraseFlashMem
    {0x95002438, 0x100E},  // EnterFlashMode
    {0x95002434, 0x100F},  // AtaSoftReset
    {0x9500243C, 0x1010},  // AtapiIdentify
    {0x95002440, 0x1011},  // SetTransferMode
}};

}  // namespace

std::uint32_t MtkRequestCode(MtkRequest request, bool ntFamily) {
    const RequestCodes& codes = kCodes[static_cast<std::size_t>(request)];
    return ntFamily ? codes.nt : codes.vxd;
}

}  // namespace lowlevel
