#pragma once
// The system registry: keys under HKEY_LOCAL_MACHINE (and HKEY_CURRENT_USER) and their values.
// Used for the OEM uninstall entry, the boot-execute list of the Session Manager, the service
// key of the port-I/O driver, the controllers' transfer-timing values and the wizard's run-once
// value. Key paths are written as stored, with backslashes and without a leading backslash
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Updex"); names and texts are UTF-8.
//
// A 32-bit program on a 64-bit system sees the system's 32-bit view: keys under
// HKEY_LOCAL_MACHINE\SOFTWARE land in its Wow6432Node branch. The interface does not hide that.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

enum class RegistryRoot : std::uint8_t { LocalMachine, CurrentUser };

// The value kinds the program reads and writes, with the system's type numbers.
enum class RegistryType : std::uint32_t {
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
};

// One value. Only the member that belongs to `type` is meaningful: `text` for String and
// ExpandString, `strings` for MultiString, `number` for Dword, `bytes` for Binary.
struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string text;
    std::vector<std::string> strings;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;

    static RegistryValue String(std::string value) {
        RegistryValue v;
        v.text = std::move(value);
        return v;
    }
    static RegistryValue ExpandString(std::string value) {
        RegistryValue v = String(std::move(value));
        v.type = RegistryType::ExpandString;
        return v;
    }
    static RegistryValue Dword(std::uint32_t value) {
        RegistryValue v;
        v.type = RegistryType::Dword;
        v.number = value;
        return v;
    }
    static RegistryValue MultiString(std::vector<std::string> values) {
        RegistryValue v;
        v.type = RegistryType::MultiString;
        v.strings = std::move(values);
        return v;
    }
    static RegistryValue Binary(std::vector<std::uint8_t> values) {
        RegistryValue v;
        v.type = RegistryType::Binary;
        v.bytes = std::move(values);
        return v;
    }

    friend bool operator==(const RegistryValue& a, const RegistryValue& b) {
        if (a.type != b.type) return false;
        switch (a.type) {
            case RegistryType::String:
            case RegistryType::ExpandString: return a.text == b.text;
            case RegistryType::MultiString: return a.strings == b.strings;
            case RegistryType::Dword: return a.number == b.number;
            case RegistryType::Binary: return a.bytes == b.bytes;
        }
        return false;
    }
};

enum class RegistryAccess : std::uint8_t { Read, ReadWrite };

// An open key. Destroying the object closes it (RegCloseKey).
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Reads the value `name` ("" is the key's default value). False when the value does not
    // exist, cannot be read, or has a type this interface does not carry (REG_QWORD and the
    // like); `value` is then unchanged.
    virtual bool Read(const std::string& name, RegistryValue& value) = 0;

    // Creates or replaces the value `name`. False when the key was opened for reading only or
    // the system refuses the write (access denied).
    virtual bool Write(const std::string& name, const RegistryValue& value) = 0;

    // Deletes the value `name`. False when it does not exist or cannot be deleted.
    virtual bool DeleteValue(const std::string& name) = 0;

    // The names of the key's values, in the system's order; empty when it has none or they
    // cannot be listed.
    virtual std::vector<std::string> ValueNames() = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key. Null when it does not exist or the access is refused (a standard
    // user opening HKEY_LOCAL_MACHINE keys for writing).
    virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path,
                                                 RegistryAccess access) = 0;

    // Opens the key for reading and writing, creating it and every missing key on its path
    // first (RegCreateKeyEx). Null when a key cannot be created or opened.
    virtual std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root, const std::string& path) = 0;

    // True when the key exists (it can be opened for reading).
    virtual bool KeyExists(RegistryRoot root, const std::string& path) = 0;

    // Deletes a key that has no subkeys, with its values. False when it does not exist, still
    // has subkeys, or the system refuses.
    virtual bool DeleteKey(RegistryRoot root, const std::string& path) = 0;
};

// The registry of the running Windows (advapi32). Windows builds only.
Registry& SystemRegistry();

}  // namespace os
