/*
 * Stores a control's name as a global atom in a window property and takes it off again, deleting
 * the atom whenever a tag is removed.
 */
#include "ui/win32/control_names.h"

#include "os/win32/utf.h"

namespace ui::win32 {

void TagControlName(HWND control, const std::string& name) {
    if (name.empty()) return;
    const ATOM atom = GlobalAddAtomW(os::win32::Widen(name).c_str());
    if (atom == 0) return;
    // If the property cannot be set, the atom is deleted again so that no reference is left
    // behind.
    if (!SetPropW(control, kControlNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(atom)))) {
        GlobalDeleteAtom(atom);
    }
}

void ReleaseControlName(HWND control) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(RemovePropW(control, kControlNameProperty)));
    // A window without the tag yields 0, and nothing is deleted.
    if (atom != 0) GlobalDeleteAtom(atom);
}

namespace {

BOOL CALLBACK ReleaseChild(HWND child, LPARAM) {
    ReleaseControlName(child);
    // TRUE keeps the enumeration going through all descendants of the parent.
    return TRUE;
}

}  // namespace

void ReleaseControlNames(HWND parent) { EnumChildWindows(parent, ReleaseChild, 0); }

}  // namespace ui::win32
