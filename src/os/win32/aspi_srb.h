#pragma once
// The request records of ASPI for Windows (WNASPI32), byte-packed as the ASPI manager reads
// them. The command record holds two pointers (the buffer and the post-processing handle): 4 bytes
// each in the shipped 32-bit program, 8 in the 64-bit test build, so its layout is chosen by the
// pointer size of the process.

#include <cstddef>
#include <cstdint>

namespace os::win32 {

inline constexpr std::uint8_t kScHaInquiry = 0x00;    // SC_HA_INQUIRY
inline constexpr std::uint8_t kScGetDevType = 0x01;   // SC_GET_DEV_TYPE
inline constexpr std::uint8_t kScExecScsiCmd = 0x02;  // SC_EXEC_SCSI_CMD

inline constexpr std::uint8_t kSrbDirIn = 0x08;        // SRB_DIR_IN
inline constexpr std::uint8_t kSrbDirOut = 0x10;       // SRB_DIR_OUT
inline constexpr std::uint8_t kSrbEventNotify = 0x40;  // SRB_EVENT_NOTIFY

inline constexpr std::uint8_t kAspiSenseLength = 14;  // SENSE_LEN

#pragma pack(push, 1)

struct SRB_HAInquiry {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t HA_Count;
    std::uint8_t HA_SCSI_ID;
    std::uint8_t HA_ManagerId[16];
    std::uint8_t HA_Identifier[16];
    std::uint8_t HA_Unique[16];
    std::uint16_t HA_Rsvd1;
};

struct SRB_GDEVBlock {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint8_t SRB_DeviceType;
    std::uint8_t SRB_Rsvd1;
};

struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint16_t SRB_Rsvd1;
    std::uint32_t SRB_BufLen;
    std::uint8_t* SRB_BufPointer;
    std::uint8_t SRB_SenseLen;
    std::uint8_t SRB_CDBLen;
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    void* SRB_PostProc;  // the event to signal, with SRB_EVENT_NOTIFY
    std::uint8_t SRB_Rsvd2[20];
    std::uint8_t CDBByte[16];
    std::uint8_t SenseArea[kAspiSenseLength + 2];
};

#pragma pack(pop)

// Where the command record's fields stand with pointers of `pointerSize` bytes.
struct ExecScsiCmdLayout {
    std::size_t pointerSize;
    std::size_t bufPointerAt, senseLenAt, postProcAt, cdbAt, senseAreaAt, size;
};
inline constexpr ExecScsiCmdLayout kExecScsiCmdLayout32{
    .pointerSize = 4, .bufPointerAt = 16, .senseLenAt = 20, .postProcAt = 24, .cdbAt = 48, .senseAreaAt = 64,
    .size = 80};
inline constexpr ExecScsiCmdLayout kExecScsiCmdLayout64{
    .pointerSize = 8, .bufPointerAt = 16, .senseLenAt = 24, .postProcAt = 28, .cdbAt = 56, .senseAreaAt = 72,
    .size = 88};
inline constexpr ExecScsiCmdLayout kExecScsiCmdLayout =
    sizeof(void*) == 4 ? kExecScsiCmdLayout32 : kExecScsiCmdLayout64;
static_assert(sizeof(void*) == kExecScsiCmdLayout.pointerSize);

static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_HAInquiry, HA_Count) == 8);
static_assert(offsetof(SRB_HAInquiry, HA_Rsvd1) == 58);
static_assert(sizeof(SRB_GDEVBlock) == 12);
static_assert(offsetof(SRB_GDEVBlock, SRB_DeviceType) == 10);
static_assert(sizeof(SRB_ExecSCSICmd) == kExecScsiCmdLayout.size);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == kExecScsiCmdLayout.bufPointerAt);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == kExecScsiCmdLayout.senseLenAt);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == kExecScsiCmdLayout.postProcAt);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == kExecScsiCmdLayout.cdbAt);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == kExecScsiCmdLayout.senseAreaAt);

}  // namespace os::win32
