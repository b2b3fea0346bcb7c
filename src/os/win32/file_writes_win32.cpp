// The files the elevated program writes: opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a
// symbolic link or junction at the name is opened itself and refused, never followed, and kept
// only when the handle is a plain disk file with one name. The run log and the traces keep the
// text mode of "a+t": every "\n" goes out as CR LF, appended.
//
// Who can write at a path is read from its security descriptor: owner and access list.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <mutex>
#include <string>
#include <string_view>

#include "os/file_writes.h"
#include "os/win32/folder_security.h"

namespace os::file_writes {
namespace {

bool WriteWhole(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// One write per call under the lock: the handle has append access only, so every write lands at
// the end of the file and lines of several threads stay whole.
class Win32AppendFile final : public AppendFile {
public:
    explicit Win32AppendFile(HANDLE file) : file_(file) {}
    ~Win32AppendFile() override { CloseHandle(file_); }
    Win32AppendFile(const Win32AppendFile&) = delete;
    Win32AppendFile& operator=(const Win32AppendFile&) = delete;

    void Write(std::string_view text) override { WriteLines(WithCrLf(text)); }
    std::string_view LineEnd() const override { return "\r\n"; }
    // WriteFile hands the bytes to the system at once: no flush is needed for them to survive the process.
    void WriteLines(std::string_view lines) override {
        std::lock_guard lock(mutex_);
        WriteWhole(file_, lines.data(), lines.size());
    }

private:
    std::mutex mutex_;
    HANDLE file_;
};

// A handle with `access` on a plain disk file of one name (created when missing, never truncated
// here), or null with the reason.
HANDLE OpenPlainFile(const std::filesystem::path& path, DWORD access, WriteRefusal& why) {
    HANDLE file = CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = WriteRefusal::Failed;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        why = WriteRefusal::NotAFile;
    } else if (!GetFileInformationByHandle(file, &info)) {
        why = WriteRefusal::Failed;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = WriteRefusal::Link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = WriteRefusal::NotAFile;
    } else if (info.nNumberOfLinks > 1) {
        why = WriteRefusal::HardLink;
    } else {
        why = WriteRefusal::None;
        return file;
    }
    CloseHandle(file);
    return nullptr;
}

// Administrators, SYSTEM and TrustedInstaller.
bool Trusted(PSID sid) {
    static constexpr std::array<std::wstring_view, 3> kTrusted = {
        L"S-1-5-32-544", L"S-1-5-18", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return false;
    const std::wstring_view name(text);
    bool trusted = false;
    for (std::wstring_view one : kTrusted) trusted = trusted || name == one;
    LocalFree(text);
    return trusted;
}

// The rights that let a holder put a file in a folder, change or replace a file, or take the
// object over. FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY are FILE_WRITE_DATA and FILE_APPEND_DATA.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// True when an entry that applies to the object itself grants a write right to someone else. An
// entry of a kind not read here counts as such a grant.
bool GrantsOthersWrite(ACL& list) {
    for (DWORD index = 0; index < list.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(&list, index, &entry)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for children only
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE: {
                auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
                if ((allowed->Mask & kWriteRights) != 0 && !Trusted(&allowed->SidStart)) return true;
                break;
            }
            case ACCESS_DENIED_ACE_TYPE:
            case ACCESS_DENIED_OBJECT_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_ACE_TYPE:
            case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
                break;
            default:
                return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<AppendFile> OpenAppend(const std::filesystem::path& path, WriteRefusal& why) {
    HANDLE file = OpenPlainFile(path, FILE_APPEND_DATA, why);
    if (file == nullptr) return nullptr;
    return std::make_unique<Win32AppendFile>(file);
}

// Truncated only once the handle is known to be a plain file of one name.
bool WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& data, WriteRefusal& why) {
    HANDLE file = OpenPlainFile(path, GENERIC_WRITE, why);
    if (file == nullptr) return false;
    const bool written = SetEndOfFile(file) &&
                         WriteWhole(file, reinterpret_cast<const char*>(data.data()), data.size());
    const bool closed = CloseHandle(file) != 0;
    why = written && closed ? WriteRefusal::None : WriteRefusal::Failed;
    return why == WriteRefusal::None;
}

// When the security cannot be read, the answer is yes: nothing is started from such a place.
bool WritableByOthers(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const bool others = win32::LetsOthersWrite(descriptor);
    LocalFree(descriptor);
    return others;
}

}  // namespace os::file_writes

namespace os::win32 {

bool LetsOthersWrite(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    PACL list = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted))
        return true;
    return !file_writes::Trusted(owner) || !present || list == nullptr || file_writes::GrantsOthersWrite(*list);
}

}  // namespace os::win32
