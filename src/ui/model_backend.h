#pragma once
// What the back-ends without real windows share: the posted-task queue, the timers on the
// injected clock, the stack of open windows (modal forms and boxes, newest on top) with the
// modeless forms behind them, the modal loops, and closing a window by its caption. A derived
// back-end supplies the user: one step at a time on the window on top.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "ui/backend.h"
#include "ui/timer_queue.h"

namespace ui {

class ModelBackend : public Backend {
public:
    explicit ModelBackend(os::Clock& clock);
    ~ModelBackend() override;

    void Post(Task task) override;
    void ProcessMessages() override;
    bool OnUiThread() const override;

    TextExtent MeasureText(std::string_view text, const Font& font, int wrapWidth) override;

    ModalResult ShowModal(Form& form) override;
    void ShowModeless(Form& form) override;
    void HideForm(Form& form) override;
    MessageResult ShowMessage(const MessageBoxRequest& request) override;
    bool CloseWindowByCaption(std::string_view caption) override;
    void MakeTopmost(Form& form) override;
    void TimerChanged(Timer& timer) override;
    void TimerDestroyed(Timer& timer) override;
    void ShowPopup(PopupNotice& notice) override;
    void ControlChanged(Control& control, Property property) override;
    void FormChanged(Form& form) override;
    void ControlDestroyed(Control& control) override;
    void FormDestroyed(Form& form) override;

    void Run() override;
    void Terminate() override { terminated_ = true; }
    // The session ends under the program (the machine restarts or shuts down), as Windows ends
    // every program after it has closed its windows: each modal loop returns as soon as control
    // reaches it, the message loop ends, and a window shown after that closes unseen.
    void EndSession();
    bool SessionEnded() const { return sessionEnded_; }
    bool Terminated() const override { return terminated_; }

    TimerQueue& Timers() { return timers_; }
    std::uint64_t NowMs() { return timers_.NowMs(); }

    // Waits on the clock until work is posted, the next timer is due or `milliseconds` passed
    // (os::Clock::kForever: no limit of its own). False when it waited the whole time and nothing
    // was posted since the last ProcessMessages.
    bool WaitForPosted(std::uint32_t milliseconds);

protected:
    enum class ClosedBy : std::uint8_t { Open, User, Program };

    // One open window: a form (modal or modeless) or a message box.
    struct Window {
        Form* form = nullptr;
        const MessageBoxRequest* box = nullptr;
        bool modal = false;
        MessageResult boxResult = MessageResult::None;
        ClosedBy closedBy = ClosedBy::Open;
        std::size_t record = 0;  // for the derived back-end's own bookkeeping

        bool Open() const;
        const std::string& Caption() const;
    };

    // The user's next step on the window on top. It may press a button, close the window,
    // select a line, or wait (run timers); it must not return having done nothing while nothing
    // can change, or the modal loop would spin: throw instead.
    virtual void Interact(Window& window) = 0;
    // The message loop has nothing to do: the user may act on a modeless form. False when the
    // user has nothing more to do (the loop then waits for posted tasks and timers).
    virtual bool InteractIdle() { return false; }
    virtual void Opened(Window&) {}
    virtual void Closed(Window&) {}
    virtual void Popped(PopupNotice&) {}
    virtual void ToppedMost(Form&) {}

    // The buttons of a box in their order (the first is the default one).
    static std::vector<MessageResult> ButtonsOf(MessageButtons buttons);
    // The user presses a box button; false when the box has no such button.
    static bool PressBoxButton(Window& window, MessageResult button);
    // The user closes the box with its close box; false when the box cannot be closed that way.
    static bool CloseBoxByUser(Window& window);

    // The button the form presses for Enter: its default button when showing and enabled, else
    // its first showing and enabled button; null when it has none.
    static Button* DefaultButtonOf(Form& form);
    // The button a run without a user presses: the default button as above, except on a form
    // whose default button shows but is disabled (a page that may not go on), where it is the
    // enabled cancel button when there is one.
    static Button* NobodysAnswerOf(Form& form);

    const std::vector<Window*>& OpenWindows() const { return open_; }
    // The clock's notification count read when ProcessMessages last began: waits that posted work
    // should end pass it on.
    std::uint64_t PostedSeen() const { return postedSeen_; }

private:
    void RunModalLoop(Window& window);

    TaskQueue tasks_;
    TimerQueue timers_;
    std::thread::id uiThread_;
    std::vector<Window*> open_;  // modeless forms and modal windows, in z-order (last on top)
    std::vector<std::unique_ptr<Window>> modeless_;
    bool terminated_ = false;
    bool sessionEnded_ = false;
    std::uint64_t postedSeen_ = 0;
};

}  // namespace ui
