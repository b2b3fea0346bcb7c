#pragma once
// The user of the headless back-end: a queue of steps that tests write in advance. Each time a
// box or modal form waits for the user, the next step is taken; with no step left the user
// waits, and only the timers (the automatic closing) can end the window. A run may also have
// nobody at its screen (Nobody).

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace ui {
class Form;
}

namespace ui::headless {

// A step the user cannot take (a button that is hidden, disabled or missing), or a window
// nobody will ever close. Thrown out of the modal loop to the test.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserStep {
    enum class Kind : std::uint8_t { Press, Close, Wait, Select, Look };
    Kind kind = Kind::Wait;
    // Press: a box button ("OK", "Cancel", "Yes", "No", "Retry", "Abort", "Ignore") or a form's
    // button by designer name. Select: the combo box's designer name.
    std::string target;
    int index = 0;  // Select: the line
    std::uint64_t waitMs = std::numeric_limits<std::uint64_t>::max();
    std::function<void(Form*)> look;  // Look: called with the form on top (null for a box)
};

class ScriptedUser {
public:
    // Presses a button.
    ScriptedUser& Press(std::string target);
    // Closes the window with its close box (or Alt+F4); refused windows stay open and the step
    // is spent (see Refusals()).
    ScriptedUser& Close();
    // Leaves the window alone for at most that long (no limit: until something closes it).
    ScriptedUser& Wait(double seconds = -1);
    // Picks a line of a combo box (runs its OnChange).
    ScriptedUser& Select(std::string comboBox, int index);
    // Looks at the open window without acting (the callback may assert on the form).
    ScriptedUser& Look(std::function<void(Form*)> callback);

    // Nobody sits at the screen (a run without a terminal or desktop): the back-end says that no
    // user can answer, and a window that waits when no step is left gets its default answer, as
    // the console back-end gives it without a terminal. After `answers` such answers the run is
    // taken to ask for ever and a ScriptError ends it.
    ScriptedUser& Nobody(int answers = 200);
    bool CanAnswer() const { return defaultAnswersLeft_ < 0; }
    // Counts one default answer; false when none is left.
    bool TakeDefaultAnswer();
    int DefaultAnswers() const { return defaultAnswers_; }

    bool HasStep() const { return !steps_.empty(); }
    UserStep Next();
    std::size_t Remaining() const { return steps_.size(); }

    int Refusals() const { return refusals_; }
    void CountRefusal() { ++refusals_; }

private:
    std::deque<UserStep> steps_;
    int refusals_ = 0;
    int defaultAnswersLeft_ = -1;  // -1: a user who answers as scripted
    int defaultAnswers_ = 0;
};

}  // namespace ui::headless
