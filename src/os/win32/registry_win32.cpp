// The registry through advapi32's wide-character calls; texts are UTF-8 outside, UTF-16 in the
// registry.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/registry.h"
#include "os/win32/utf.h"

namespace os {
namespace {

// Any root other than LocalMachine maps to the current user.
HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// REG_SZ / REG_EXPAND_SZ data: UTF-16 with its terminating NUL.
std::vector<BYTE> WideData(const std::wstring& text) {
    // Copies size()+1 UTF-16 units, so the NUL that c_str() adds is part of the data; empty text
    // becomes two zero bytes.
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

std::vector<BYTE> Encode(const RegistryValue& value) {
    switch (value.type) {
        case RegistryType::String:
        case RegistryType::ExpandString: return WideData(win32::Widen(value.text));
        // Each item is followed by a NUL and the list by one more; items "a" and "b" become
        // a\0b\0\0, 6 units or 12 bytes. An empty list is a single NUL.
        case RegistryType::MultiString: {
            std::wstring list;
            for (const std::string& item : value.strings) {
                list += win32::Widen(item);
                list += L'\0';
            }
            list += L'\0';
            const auto* bytes = reinterpret_cast<const BYTE*>(list.data());
            return std::vector<BYTE>(bytes, bytes + list.size() * sizeof(wchar_t));
        }
        case RegistryType::Dword: {
            // Stored as a DWORD in the process's own byte order, which is what REG_DWORD data
            // holds on Windows.
            const DWORD number = value.number;
            const auto* bytes = reinterpret_cast<const BYTE*>(&number);
            return std::vector<BYTE>(bytes, bytes + sizeof(number));
        }
        case RegistryType::Binary: return std::vector<BYTE>(value.bytes.begin(), value.bytes.end());
    }
    // Reached only for a type outside the enumerators, which writes empty data.
    return {};
}

// The UTF-16 text of string data, without the terminating NULs the data may or may not carry.
std::wstring WideText(const std::vector<BYTE>& data) {
    // An odd trailing byte is dropped by the division; an empty buffer gives empty text without
    // calling memcpy.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// Builds into a local so `value` is left untouched when the type is unsupported or a DWORD is
// malformed; only REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD and REG_BINARY are accepted.
bool Decode(DWORD type, const std::vector<BYTE>& data, RegistryValue& value) {
    RegistryValue decoded;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            decoded.type = type == REG_SZ ? RegistryType::String : RegistryType::ExpandString;
            decoded.text = win32::Narrow(WideText(data));
            break;
        case REG_MULTI_SZ: {
            decoded.type = RegistryType::MultiString;
            const std::wstring list = WideText(data);
            std::size_t start = 0;
            // Trailing NULs are already gone, so each remaining NUL separates items. Trace of
            // a\0\0b: start 0 finds 1 and gives "a"; start 2 finds 2 and gives ""; start 3 finds
            // none and gives "b". Empty items at the end are lost.
            while (start < list.size()) {
                std::size_t end = list.find(L'\0', start);
                if (end == std::wstring::npos) end = list.size();
                decoded.strings.push_back(win32::Narrow(std::wstring_view(list).substr(start, end - start)));
                start = end + 1;
            }
            break;
        }
        case REG_DWORD:
            // DWORD data that is not exactly 4 bytes is rejected rather than padded or cut.
            if (data.size() != sizeof(DWORD)) return false;
            decoded.type = RegistryType::Dword;
            std::memcpy(&decoded.number, data.data(), sizeof(DWORD));
            break;
        case REG_BINARY:
            decoded.type = RegistryType::Binary;
            decoded.bytes.assign(data.begin(), data.end());
            break;
        default: return false;
    }
    value = std::move(decoded);
    return true;
}

class Win32Key final : public RegistryKey {
public:
    Win32Key(HKEY key, bool writable) : key_(key), writable_(writable) {}
    ~Win32Key() override { RegCloseKey(key_); }

    // Two queries: the first, with no buffer, gets the type and size; the second gets the data and
    // may report fewer bytes, so the buffer is cut to that. If the value grows in between, the
    // second query fails and Read returns false.
    bool Read(const std::string& name, RegistryValue& value) override {
        const std::wstring wideName = win32::Widen(name);
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
        data.resize(size);
        return Decode(type, data, value);
    }

    bool Write(const std::string& name, const RegistryValue& value) override {
        // Write and DeleteValue refuse on a key opened read-only, without calling the registry.
        if (!writable_) return false;
        const std::vector<BYTE> data = Encode(value);
        // The RegistryType enumerator is passed directly as the REG_ type code, so its numbers
        // have to equal the system's.
        return RegSetValueExW(key_, win32::Widen(name).c_str(), 0, static_cast<DWORD>(value.type), data.data(),
                              static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    }

    bool DeleteValue(const std::string& name) override {
        if (!writable_) return false;
        return RegDeleteValueW(key_, win32::Widen(name).c_str()) == ERROR_SUCCESS;
    }

    std::vector<std::string> ValueNames() override {
        std::vector<std::string> names;
        // Counts indexes up until RegEnumValueW fails; the normal end is ERROR_NO_MORE_ITEMS, but
        // any other error also ends the list without notice.
        for (DWORD index = 0;; ++index) {
            // 16384 UTF-16 units covers the registry's longest value name; `length` goes in as the
            // buffer size and comes back as the name's length without its NUL.
            wchar_t name[16384];
            DWORD length = sizeof(name) / sizeof(name[0]);
            if (RegEnumValueW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.push_back(win32::Narrow(std::wstring_view(name, length)));
        }
        return names;
    }

private:
    HKEY key_;
    bool writable_;
};

class Win32Registry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path, RegistryAccess access) override {
        // Write access is requested only for ReadWrite, and the key remembers it so Write and
        // DeleteValue can refuse early.
        const bool write = access == RegistryAccess::ReadWrite;
        HKEY key = nullptr;
        if (RegOpenKeyExW(RootKey(root), win32::Widen(path).c_str(), 0, write ? KEY_READ | KEY_WRITE : KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<Win32Key>(key, write);
    }

    // Opens the key if it exists or creates it, along with any missing keys on the path, always
    // with read and write access.
    std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root, const std::string& path) override {
        HKEY key = nullptr;
        if (RegCreateKeyExW(RootKey(root), win32::Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<Win32Key>(key, true);
    }

    bool KeyExists(RegistryRoot root, const std::string& path) override {
        return OpenKey(root, path, RegistryAccess::Read) != nullptr;
    }

    bool DeleteKey(RegistryRoot root, const std::string& path) override {
        // RegDeleteKeyW removes only a key with no subkeys, so a key that has subkeys makes this
        // return false.
        return RegDeleteKeyW(RootKey(root), win32::Widen(path).c_str()) == ERROR_SUCCESS;
    }
};

}  // namespace

Registry& SystemRegistry() {
    static Win32Registry registry;
    return registry;
}

}  // namespace os
