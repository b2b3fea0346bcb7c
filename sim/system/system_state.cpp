/*
 * Implements the plain registry model and the two standard token-group lists. Registry keys live
 * in one map under a lower-cased "hklm\..." or "hkcu\..." name, so every lookup goes through
 * KeyName and case never matters.
 */
#include "sim/system/system_state.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

// Strips every leading and trailing backslash, then lower-cases the path with the root prefix:
// (LocalMachine, "\Software\Foo\") gives "hklm\software\foo".
std::string RegistryState::KeyName(os::RegistryRoot root, const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == '\\') trimmed.erase(trimmed.begin());
    return Lower((root == os::RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + trimmed);
}

void RegistryState::CreateKey(os::RegistryRoot root, const std::string& path) {
    const std::string name = KeyName(root, path);
    // Adds each ancestor as its own key, the root included: "hklm\a\b" creates "hklm", "hklm\a"
    // and "hklm\a\b". try_emplace leaves existing keys and their values untouched.
    for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
        keys.try_emplace(name.substr(0, at));
    }
    keys.try_emplace(name);
}

void RegistryState::Set(os::RegistryRoot root, const std::string& path, const std::string& name,
                        os::RegistryValue value) {
    CreateKey(root, path);
    // A value already present under any case keeps its spelling and position and only takes the
    // new data.
    auto& values = keys[KeyName(root, path)].values;
    for (auto& entry : values) {
        if (SameName(entry.first, name)) {
            entry.second = std::move(value);
            return;
        }
    }
    values.emplace_back(name, std::move(value));
}

bool RegistryState::HasKey(os::RegistryRoot root, const std::string& path) const {
    return keys.count(KeyName(root, path)) != 0;
}

// Null when the key or the named value is missing; the pointer stays valid until that key's values
// change.
const os::RegistryValue* RegistryState::Find(os::RegistryRoot root, const std::string& path,
                                             const std::string& name) const {
    const auto key = keys.find(KeyName(root, path));
    if (key == keys.end()) return nullptr;
    for (const auto& entry : key->second.values) {
        if (SameName(entry.first, name)) return &entry.second;
    }
    return nullptr;
}

std::vector<os::Sid> AdministratorTokenGroups() {
    return {
        os::Sid{1, {0, 0, 0, 0, 0, 1}, {0}},  // Everyone
        os::Sid{1, os::kSecurityNtAuthority, {os::kSecurityBuiltinDomainRid, os::kDomainAliasRidAdmins}},
        os::Sid{1, os::kSecurityNtAuthority, {os::kSecurityBuiltinDomainRid, os::kDomainAliasRidUsers}},
        os::Sid{1, os::kSecurityNtAuthority, {4}},   // INTERACTIVE
        os::Sid{1, os::kSecurityNtAuthority, {11}},  // Authenticated Users
    };
}

// Holds the administrator's groups without the built-in Administrators entry, plus one SID outside
// the built-in domain.
std::vector<os::Sid> StandardUserTokenGroups() {
    return {
        os::Sid{1, {0, 0, 0, 0, 0, 1}, {0}},
        os::Sid{1, os::kSecurityNtAuthority, {os::kSecurityBuiltinDomainRid, os::kDomainAliasRidUsers}},
        os::Sid{1, os::kSecurityNtAuthority, {4}},
        os::Sid{1, os::kSecurityNtAuthority, {11}},
        // The domain's Administrators-looking RID outside the built-in domain is not the group.
        os::Sid{1, os::kSecurityNtAuthority, {21, 1004336348, 1177238915, 682003330, 544}},
    };
}

}  // namespace sim
