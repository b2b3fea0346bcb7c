#pragma once
// Whether a security descriptor lets anyone but the administrators write: an owner other than
// Administrators, SYSTEM or TrustedInstaller, no access list at all, or an entry that applies to
// the object itself and grants someone else a right to add, change or delete files, or to take
// the object over. Entries of a kind not read here count as such a grant; denials grant nothing.

#include <windows.h>

namespace os::win32 {

bool LetsOthersWrite(PSECURITY_DESCRIPTOR descriptor);

}  // namespace os::win32
