#pragma once
// A timer component: while enabled with a non-zero interval, the back-end runs
// OnTimer about every Interval milliseconds, on the user-interface thread and only while messages
// are being processed (a message loop, a modal form, a box, or a pumping wait). Enabling it or
// changing its interval starts a new period. Ticks do not pile up: a late timer fires once.

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

class Form;

class Timer {
public:
    Timer(Form& form, std::string name, std::uint32_t intervalMs = 1000, bool enabled = true);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& Name() const { return name_; }
    Form& OwnerForm() const { return form_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return intervalMs_; }
    void SetInterval(std::uint32_t milliseconds);

    // True when the back-end counts periods for it (enabled with a non-zero interval).
    bool Running() const { return enabled_ && intervalMs_ != 0; }

    std::function<void()> OnTimer;

    // Runs OnTimer once, when set (the back-end calls this when a period has passed).
    void Fire();

private:
    void Changed();

    Form& form_;
    std::string name_;
    std::uint32_t intervalMs_;
    bool enabled_;
};

}  // namespace ui
