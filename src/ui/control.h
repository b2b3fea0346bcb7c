#pragma once
// The controls of the widget model. Each control belongs to one form, is registered with it
// under its designer name, and tells the form's back-end about every property change so that a
// back-end with real windows keeps them in step. The model itself holds the truth: tests and
// the program's logic read it back.

#include <functional>
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Form;

// What changed on a control, for the back-end.
enum class Property : std::uint8_t {
    Caption, Visible, Enabled, Bounds, Font, Color, Hint, Cursor, Items, ItemIndex, Progress, Lines,
    Picture, Style,
};

class Control {
public:
    // Registers the control with `form`. `parent` is the container it sits in (a panel or a group
    // box of the same form); null places it on the form itself.
    Control(Form& form, std::string name, Control* parent = nullptr);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Form& OwnerForm() const { return form_; }
    Control* Parent() const { return parent_; }
    // The class of the control as the form designer names it ("TLabel", "TBitBtn", ...).
    virtual const char* ClassName() const = 0;

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Visible, and every container up to the form visible too.
    bool Showing() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    const Rect& Bounds() const { return bounds_; }
    void SetBounds(Rect bounds);
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.width; }
    int Height() const { return bounds_.height; }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    const Font& GetFont() const { return font_; }
    void SetFont(Font font);

    Color GetColor() const { return color_; }
    void SetColor(Color color);

    const std::string& Hint() const { return hint_; }
    bool ShowHint() const { return showHint_; }
    void SetHint(std::string hint, bool show = true);

    Cursor GetCursor() const { return cursor_; }
    void SetCursor(Cursor cursor);

protected:
    void Changed(Property property);
    // Called after every change, before the back-end hears of it.
    virtual void OnChanged(Property) {}

private:
    Form& form_;
    std::string name_;
    Control* parent_;
    std::string caption_;
    bool visible_ = true;
    bool enabled_ = true;
    Rect bounds_;
    Font font_;
    Color color_ = kButtonFace;
    std::string hint_;
    bool showHint_ = false;
    Cursor cursor_ = Cursor::Default;
};

// A static text. With auto-size on (the default) its size follows its text and font; with word
// wrap on as well its width stays and its height follows. No label names a control by a
// mnemonic: an "&" in its text is shown as it is.
class Label final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TLabel"; }

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment alignment);

private:
    void OnChanged(Property property) override;
    void Fit();

    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
    Alignment alignment_ = Alignment::Left;
    bool fitting_ = false;
};

// A push button or bitmap button.
class Button final : public Control {
public:
    Button(Form& form, std::string name, Control* parent = nullptr);
    const char* ClassName() const override { return "TBitBtn"; }

    ButtonKind Kind() const { return kind_; }
    // Sets the kind with its default caption and modal result (as the designer does).
    void SetKind(ButtonKind kind);

    ModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(ModalResult result) { modalResult_ = result; }

    bool Default() const { return default_; }  // pressed by Enter
    void SetDefault(bool on);
    bool Cancel() const { return cancel_; }    // pressed by Escape
    void SetCancel(bool on);
    bool Flat() const { return flat_; }
    void SetFlat(bool on);

    std::function<void()> OnClick;

    // A press by the user: nothing happens unless the button is showing and enabled (then false
    // is returned). A Close button closes its form; any other sets the form's modal result to
    // its own (when not None) and runs OnClick.
    bool Click();

private:
    ButtonKind kind_ = ButtonKind::Custom;
    ModalResult modalResult_ = ModalResult::None;
    bool default_ = false;
    bool cancel_ = false;
    bool flat_ = false;
};

class ComboBox final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TComboBox"; }

    const std::vector<std::string>& Items() const { return items_; }
    void ClearItems();
    void AddItem(std::string item);
    void SetItems(std::vector<std::string> items);

    // -1 when nothing is selected. Setting it does not run OnChange (as in the form library);
    // an index outside the items selects nothing.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    std::string Text() const;

    ComboStyle Style() const { return style_; }
    void SetStyle(ComboStyle style);

    std::function<void()> OnChange;
    // A selection by the user: selects the line and runs OnChange. False when the control is not
    // showing and enabled or the index is outside the items.
    bool SelectByUser(int index);

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    ComboStyle style_ = ComboStyle::DropDown;
};

class ProgressBar final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TProgressBar"; }

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Position() const { return position_; }
    void SetPosition(int position);  // kept within min..max
    int Step() const { return step_; }
    void SetStep(int step);
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool on);
    // Advances by the step; beyond the maximum it starts over from the minimum, as the system's
    // progress bar does.
    void StepIt();

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    bool smooth_ = false;
};

class Memo final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TMemo"; }

    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear();
    void AddLine(std::string line);
    std::string Text() const;  // the lines joined by CR LF

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    ScrollBars GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(ScrollBars bars);

private:
    std::vector<std::string> lines_;
    bool readOnly_ = false;
    ScrollBars scrollBars_ = ScrollBars::None;
};

// A picture: one of the standard icons, or a named picture of the form's design data.
class Image final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TImage"; }

    StockIcon Icon() const { return icon_; }
    const std::string& PictureName() const { return pictureName_; }
    void SetIcon(StockIcon icon);
    void SetPicture(std::string name);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

private:
    StockIcon icon_ = StockIcon::None;
    std::string pictureName_;
    bool stretch_ = false;
    bool transparent_ = false;
};

class Bevel final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TBevel"; }

    BevelShape Shape() const { return shape_; }
    BevelStyle Style() const { return style_; }
    void SetShape(BevelShape shape, BevelStyle style = BevelStyle::Lowered);

private:
    BevelShape shape_ = BevelShape::Box;
    BevelStyle style_ = BevelStyle::Lowered;
};

// Containers: controls created with one of these as parent sit inside it.
class Panel final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TPanel"; }

    bool Beveled() const { return beveled_; }
    void SetBeveled(bool on);

private:
    bool beveled_ = true;
};

class GroupBox final : public Control {
public:
    using Control::Control;
    const char* ClassName() const override { return "TGroupBox"; }
};

}  // namespace ui
