/*
 * Keeps the system awake, and asks shutdown to wait, while an update runs. Begin and End form a
 * pair guarded by held_: a second Begin or a second End does nothing. Begin first tries a power
 * request and falls back to SetThreadExecutionState only when no request was obtained. It then
 * registers a shutdown block reason on the window mainWindow_ gives. Each success is recorded in
 * its own member, so End undoes exactly what Begin achieved, and the destructor calls End.
 */
#include "ui/win32/update_guard_win32.h"

#include <cstddef>

#include "os/win32/utf.h"
#include "ui/win32/entry_point.h"

namespace ui::win32 {
namespace {

// The reason record of PowerCreateRequest (REASON_CONTEXT), laid out as documented: version,
// flags, then a union of the simple reason string and the localized reason's four members.
struct ReasonContext {
    ULONG version;
    DWORD flags;
    union {
        struct {
            HMODULE module;
            ULONG id;
            ULONG count;
            LPWSTR* strings;
        } localized;
        LPWSTR simple;
    } reason;
};
// The union must start right after the two 4-byte fields.
static_assert(offsetof(ReasonContext, reason) == 8);
// On 64-bit the localized variant is 8+4+4+8 = 24 bytes, plus 8 for the header, giving 32. On
// 32-bit it is 4+4+4+4 = 16, giving 24.
static_assert(sizeof(ReasonContext) == (sizeof(void*) == 8 ? 32 : 24));
constexpr ULONG kReasonContextVersion = 0;
constexpr DWORD kReasonSimpleString = 0x1;
constexpr int kPowerRequestSystemRequired = 1;
constexpr EXECUTION_STATE kContinuous = 0x80000000u;
constexpr EXECUTION_STATE kSystemRequired = 0x00000001u;

using CreateRequestFn = HANDLE(WINAPI*)(ReasonContext*);
using SetRequestFn = BOOL(WINAPI*)(HANDLE, int);
using ClearRequestFn = BOOL(WINAPI*)(HANDLE, int);
using BlockCreateFn = BOOL(WINAPI*)(HWND, LPCWSTR);
using BlockDestroyFn = BOOL(WINAPI*)(HWND);
using ExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);

}  // namespace

void Win32UpdateGuard::Begin(const std::string& reason) {
    if (held_) return;
    held_ = true;
    std::wstring text = os::win32::Widen(reason);
    const auto create = BindEntryPoint<CreateRequestFn>(L"kernel32.dll", "PowerCreateRequest");
    const auto set = BindEntryPoint<SetRequestFn>(L"kernel32.dll", "PowerSetRequest");
    if (create != nullptr && set != nullptr) {
        ReasonContext context{};
        context.version = kReasonContextVersion;
        context.flags = kReasonSimpleString;
        // The string points into `text`, which lives until Begin returns, so it outlives the
        // create call.
        context.reason.simple = text.data();
        HANDLE request = create(&context);
        if (request != INVALID_HANDLE_VALUE && request != nullptr) {
            if (set(request, kPowerRequestSystemRequired)) {
                powerRequest_ = request;
            } else {
                // A request that cannot be set is not kept, and the fallback below takes over.
                CloseHandle(request);
            }
        }
    }
    if (powerRequest_ == nullptr) {
        if (const auto state = BindEntryPoint<ExecutionStateFn>(L"kernel32.dll", "SetThreadExecutionState")) {
            // A zero return means the call failed; End then leaves the thread's state alone.
            executionState_ = state(kContinuous | kSystemRequired) != 0;
        }
    }
    // An empty std::function, or a callback that returns null, means no shutdown block.
    HWND window = mainWindow_ ? mainWindow_() : nullptr;
    if (window != nullptr) {
        if (const auto block = BindEntryPoint<BlockCreateFn>(L"user32.dll", "ShutdownBlockReasonCreate")) {
            // The window is remembered, so End unblocks this same window even if mainWindow_ later
            // names another.
            if (block(window, text.c_str())) blockedWindow_ = window;
        }
    }
}

void Win32UpdateGuard::End() {
    if (!held_) return;
    held_ = false;
    if (powerRequest_ != nullptr) {
        if (const auto clear = BindEntryPoint<ClearRequestFn>(L"kernel32.dll", "PowerClearRequest")) {
            clear(powerRequest_, kPowerRequestSystemRequired);
        }
        CloseHandle(powerRequest_);
        powerRequest_ = nullptr;
    }
    if (executionState_) {
        // Passing only the continuous flag clears the system-required state set in Begin.
        if (const auto state = BindEntryPoint<ExecutionStateFn>(L"kernel32.dll", "SetThreadExecutionState")) state(kContinuous);
        executionState_ = false;
    }
    if (blockedWindow_ != nullptr) {
        if (const auto unblock = BindEntryPoint<BlockDestroyFn>(L"user32.dll", "ShutdownBlockReasonDestroy")) {
            unblock(blockedWindow_);
        }
        blockedWindow_ = nullptr;
    }
}

}  // namespace ui::win32
