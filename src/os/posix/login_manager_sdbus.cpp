// The login manager through sd-bus, or its absence when the program is built without libsystemd.
#include "os/posix/login_manager.h"

#if defined(ZERFIN_HAVE_SDBUS)
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace os::posix {

#if defined(ZERFIN_HAVE_SDBUS)
namespace {

constexpr const char* kDestination = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

// Prefers the bus error's message, then its name. It falls back to the errno text only when the
// bus filled neither, negating the result because sd-bus reports failures as negative errno
// values.
std::string ErrorText(int result, const sd_bus_error& error) {
    if (error.message != nullptr) return error.message;
    if (error.name != nullptr) return error.name;
    return std::strerror(-result);
}

// Holds an inhibitor lock as an open descriptor: logind keeps the block while that descriptor
// stays open, so destroying the object closes it and lifts the block.
class DescriptorInhibition final : public Inhibition {
public:
    explicit DescriptorInhibition(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorInhibition() override { ::close(descriptor_); }

private:
    int descriptor_;
};

class SdBusLoginManager final : public LoginManager {
public:
    explicit SdBusLoginManager(sd_bus* bus) : bus_(bus) {}
    // Flushes any queued messages, then closes the connection and drops the reference that
    // sd_bus_open_system handed over in ConnectLoginManager.
    ~SdBusLoginManager() override { sd_bus_flush_close_unref(bus_); }

    std::unique_ptr<Inhibition> Inhibit(const std::string& what, const std::string& who, const std::string& why,
                                        std::string& failure) override {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // "block" mode holds off the operations named in `what` until the returned object is
        // destroyed; the reply must be unreferenced on every path below.
        int result = sd_bus_call_method(bus_, kDestination, kPath, kInterface, "Inhibit", &error, &reply, "ssss",
                                        what.c_str(), who.c_str(), why.c_str(), "block");
        std::unique_ptr<Inhibition> held;
        if (result >= 0) {
            int descriptor = -1;
            // The "h" signature reads a Unix file descriptor from the reply.
            result = sd_bus_message_read(reply, "h", &descriptor);
            // The descriptor belongs to the message: keep a copy of our own.
            const int own = result >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3) : -1;
            // When the reply was read but the copy failed, the result takes -errno so the failure
            // text names the failed copy rather than a bus error.
            if (own >= 0) held = std::make_unique<DescriptorInhibition>(own);
            else if (result >= 0) result = -errno;
        }
        // The failure text is written only when no lock came back; the error and the reply are
        // released on both paths.
        if (!held) failure = ErrorText(result, error);
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return held;
    }

    bool Reboot() override { return Call("Reboot"); }
    bool PowerOff() override { return Call("PowerOff"); }

private:
    bool Call(const char* method) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // The single boolean argument is passed as false and no reply is kept: only whether logind
        // accepted the call is reported.
        const int result = sd_bus_call_method(bus_, kDestination, kPath, kInterface, method, &error, nullptr, "b", 0);
        sd_bus_error_free(&error);
        return result >= 0;
    }

    sd_bus* bus_;
};

}  // namespace

bool LoginManagerBuiltIn() { return true; }

std::unique_ptr<LoginManager> ConnectLoginManager(std::string& failure) {
    sd_bus* bus = nullptr;
    // The bus reference is handed to SdBusLoginManager, which closes it in its destructor.
    const int result = sd_bus_open_system(&bus);
    if (result < 0) {
        failure = std::string("the system bus cannot be reached: ") + std::strerror(-result);
        return nullptr;
    }
    return std::make_unique<SdBusLoginManager>(bus);
}

#else

// Without sd-bus, both entry points report the absence, and ConnectLoginManager always fails with
// a fixed text.
bool LoginManagerBuiltIn() { return false; }

std::unique_ptr<LoginManager> ConnectLoginManager(std::string& failure) {
    failure = "built without libsystemd";
    return nullptr;
}

#endif

}  // namespace os::posix
