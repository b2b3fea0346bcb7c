/*
 * Builders that append steps to the queue and return the user, so a test can chain them. The file
 * also holds the counter of default answers for a run with nobody. Next hands steps out in the
 * order they were added.
 */
#include "ui/headless/scripted_user.h"

#include <cmath>
#include <utility>

namespace ui::headless {

ScriptedUser& ScriptedUser::Press(std::string target) {
    UserStep step;
    step.kind = UserStep::Kind::Press;
    step.target = std::move(target);
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Close() {
    UserStep step;
    step.kind = UserStep::Kind::Close;
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Wait(double seconds) {
    UserStep step;
    step.kind = UserStep::Kind::Wait;
    // A negative time keeps waitMs at its maximum, which the back-end treats as no limit. Example:
    // 0.25 gives 250 ms.
    if (seconds >= 0) step.waitMs = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Select(std::string comboBox, int index) {
    UserStep step;
    step.kind = UserStep::Kind::Select;
    step.target = std::move(comboBox);
    step.index = index;
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Look(std::function<void(Form*)> callback) {
    UserStep step;
    step.kind = UserStep::Kind::Look;
    step.look = std::move(callback);
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Nobody(int answers) {
    // A negative count becomes 0. This still marks nobody present, since CanAnswer needs -1, but
    // allows no default answer, so the first one throws.
    defaultAnswersLeft_ = answers < 0 ? 0 : answers;
    return *this;
}

bool ScriptedUser::TakeDefaultAnswer() {
    if (defaultAnswersLeft_ <= 0) return false;
    --defaultAnswersLeft_;
    ++defaultAnswers_;
    return true;
}

UserStep ScriptedUser::Next() {
    // Precondition: HasStep() is true, because front on an empty deque is undefined.
    UserStep step = std::move(steps_.front());
    steps_.pop_front();
    return step;
}

}  // namespace ui::headless
