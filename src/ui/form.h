#pragma once
// A top-level window of the widget model: its look (ui::FormLook), its controls and timers under
// their designer names, its events, and the modal and closing rules of the form library the
// program was designed with:
// - Close on a modal form sets the modal result to Cancel; the modal loop then asks
//   OnCloseQuery and runs OnClose, and a refusal keeps the form open.
// - Close on a modeless form asks OnCloseQuery, runs OnClose and hides it.
// - The user can close a form from its title bar (or Alt+F4) only when it has a system menu.

#include <functional>
#include <string>
#include <vector>

#include "ui/form_look.h"
#include "ui/types.h"

namespace ui {

class Backend;
class Control;
class Timer;

class Form : public FormLook {
public:
    // `className` is the form's class ("TReboot"), `name` its object name ("Reboot").
    Form(Backend& backend, std::string className, std::string name, Form* owner = nullptr);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Backend& GetBackend() const { return backend_; }
    const std::string& ClassName() const { return className_; }
    const std::string& Name() const { return name_; }
    Form* Owner() const { return owner_; }

    // Made topmost by MakeTopmost (SetWindowPos with HWND_TOPMOST at its position and size).
    bool Topmost() const { return topmost_; }
    void MakeTopmost();

    bool Visible() const { return visible_; }
    bool Modal() const { return modal_; }

    // A modeless form that leads its user step by step (a wizard): back-ends that answer for the
    // user act on it whenever the message loop has nothing else to do.
    bool LeadsUser() const { return leadsUser_; }
    void SetLeadsUser(bool on) { leadsUser_ = on; }

    ModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(ModalResult result) { modalResult_ = result; }

    ModalResult ShowModal();
    void Show();
    void Hide();
    void Close();
    // The user's close box or Alt+F4: refused (false) when the form has no system menu or its
    // "Close" item was removed; OnCloseRefused then runs (a form that cannot close now says why).
    bool CloseByUser();
    // Whether CloseByUser would close the form (it is shown, has a system menu with "Close").
    bool ClosableByUser() const;

    // Events, named as in the form library.
    std::function<void()> OnShow;
    std::function<void()> OnHide;
    std::function<bool()> OnCloseQuery;  // false keeps the form open
    std::function<void()> OnClose;
    std::function<void()> OnCloseRefused;
    std::function<void()> OnPaint;

    const std::vector<Control*>& Controls() const { return controls_; }
    const std::vector<Timer*>& Timers() const { return timers_; }
    Control* FindControl(const std::string& name) const;
    Timer* FindTimer(const std::string& name) const;

    // Used by the back-ends.
    void BackendShowing(bool modal);
    void BackendHidden();
    // The end of a modal showing was asked for (modal result set): asks OnCloseQuery, runs
    // OnClose; false when the form stays open (the modal result is then reset to None).
    bool CloseModal();

    // Used by controls and timers.
    void Register(Control& control);
    void Unregister(Control& control);
    void Register(Timer& timer);
    void Unregister(Timer& timer);

private:
    void LookChanged() override;

    Backend& backend_;
    std::string className_;
    std::string name_;
    Form* owner_;
    bool topmost_ = false;
    bool visible_ = false;
    bool modal_ = false;
    bool leadsUser_ = false;
    ModalResult modalResult_ = ModalResult::None;
    std::vector<Control*> controls_;
    std::vector<Timer*> timers_;
};

}  // namespace ui
