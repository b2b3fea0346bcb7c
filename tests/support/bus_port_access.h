#pragma once
// The simulated machine's port bus handed to the port back-end as its port access: the engine
// owns the port access it is given, the bus stays the machine's.

#include <memory>
#include <string>

#include "common/environment.h"
#include "os/port_io.h"

namespace testing_support {

class BusPorts final : public os::PortIo {
public:
    explicit BusPorts(os::PortIo& bus) : bus_(bus) {}
    bool Usable() const override { return bus_.Usable(); }
    std::uint8_t ReadByte(std::uint16_t port) override { return bus_.ReadByte(port); }
    void WriteByte(std::uint16_t port, std::uint8_t value) override { bus_.WriteByte(port, value); }
    std::uint16_t ReadWord(std::uint16_t port) override { return bus_.ReadWord(port); }
    void WriteWord(std::uint16_t port, std::uint16_t value) override { bus_.WriteWord(port, value); }

private:
    os::PortIo& bus_;
};

// The run's port access over the bus; an unusable bus says so as the real ones do.
class BusPortAccess final : public common::PortAccessService {
public:
    explicit BusPortAccess(os::PortIo& bus) : bus_(bus) {}
    std::unique_ptr<os::PortIo> CreatePortAccess(std::string& failure) override {
        if (!bus_.Usable()) failure = "the simulated port bus is switched off";
        return std::make_unique<BusPorts>(bus_);
    }

private:
    os::PortIo& bus_;
};

}  // namespace testing_support
