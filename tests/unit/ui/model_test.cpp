// The widget model: deterministic measurement of auto-sized labels, the press and close rules of
// buttons and forms, and the small controls' own rules.
#include <gtest/gtest.h>

#include "sim/fake_clock.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/text_metrics.h"
#include "ui/timer.h"

namespace {

// Each test gets its own fake clock and headless back-end, so forms built on `backend` never share
// state or time with another test.
class ModelTest : public ::testing::Test {
protected:
    sim::FakeClock clock;
    ui::headless::HeadlessBackend backend{clock};
};

// Sets only name, size and boldness; every other `ui::Font` field keeps its default.
ui::Font FontOf(const char* name, int size, bool bold) {
    ui::Font font;
    font.name = name;
    font.size = size;
    font.bold = bold;
    return font;
}

// Worked example: "Later" is five narrow characters, 5×5 = 25 wide, or 6×5 = 30 bold. The text
// "再起動警告" is five wide characters of 11 in a wrap of 30: two fit (22) and three would not (33).
// The text therefore splits 2+2+1, giving three lines of 13 = 39. The empty text still measures
// one line high.
TEST(TextMetrics, MeasuresNarrowWideBoldAndLines) {
    // Tahoma 8: 11 pixels high, lines of 13; narrow 5 (bold 6), wide 11 (bold 12).
    struct Case {
        const char* text;
        int size;
        bool bold;
        int wrap;
        int width;
        int height;
    } cases[] = {
        {"Later", 8, false, 0, 25, 13},
        {"Later", 8, true, 0, 30, 13},
        {"&Later", 8, false, 0, 25, 13},        // the accelerator mark takes no room
        {"R&&D", 8, false, 0, 15, 13},          // "&&" draws one "&"
        {"立即", 8, false, 0, 22, 13},
        {"立即", 8, true, 0, 24, 13},
        {"ab\ncdef", 8, false, 0, 20, 26},
        {"ab\r\ncd\rx", 8, false, 0, 10, 39},   // CR LF is one break, a lone CR another
        {"いま", 9, false, 0, 24, 14},           // 9 points: 12 pixels
        {"aaa bbb ccc", 8, false, 40, 35, 26},  // "aaa bbb" fits 40, "ccc" wraps
        {"再起動警告", 8, false, 30, 22, 39},     // wide characters break anywhere
        {"", 8, false, 0, 0, 13},
    };
    // Every case is measured in Tahoma; the text is streamed into the failure message so a failing
    // row can be identified.
    for (const Case& c : cases) {
        const ui::TextExtent extent = ui::MeasureTextModel(c.text, FontOf("Tahoma", c.size, c.bold), c.wrap);
        EXPECT_EQ(extent.width, c.width) << c.text;
        EXPECT_EQ(extent.height, c.height) << c.text;
    }
    // The same wrap as the measured case, seen as lines: "aaa bbb" is 7 narrow characters = 35 ≤
    // 40, and adding " ccc" would exceed 40.
    EXPECT_EQ(ui::LayoutTextModel("aaa bbb ccc", FontOf("Tahoma", 8, false), 40),
              (std::vector<std::string>{"aaa bbb", "ccc"}));
}

// An auto-sized label keeps its position but takes its size from the measured caption. A later
// font change re-measures it, so bold makes it 30 wide.
TEST_F(ModelTest, AutoSizedLabelFollowsTextAndFontWrappingLabelKeepsWidth) {
    ui::Form form(backend, "TTest", "Test");
    ui::Label label(form, "Label1");
    label.SetBounds({10, 10, 0, 0});
    label.SetCaption("Later");
    EXPECT_EQ(label.Bounds(), (ui::Rect{10, 10, 25, 13}));
    label.SetFont(FontOf("Tahoma", 8, true));
    EXPECT_EQ(label.Width(), 30);

    // A word-wrapping label keeps the width it was given and grows only in height, here to two
    // lines of 13.
    ui::Label wrapping(form, "Label2");
    wrapping.SetWordWrap(true);
    wrapping.SetBounds({0, 0, 40, 0});
    wrapping.SetCaption("aaa bbb ccc");
    EXPECT_EQ(wrapping.Width(), 40);
    EXPECT_EQ(wrapping.Height(), 26);

    // With auto-size off, the caption does not change the bounds, even when it is wider than 7.
    ui::Label fixed(form, "Label3");
    fixed.SetAutoSize(false);
    fixed.SetBounds({0, 0, 7, 7});
    fixed.SetCaption("a long caption");
    EXPECT_EQ(fixed.Bounds(), (ui::Rect{0, 0, 7, 7}));
}

// `Click` returns false and does nothing while the button is hidden or disabled, so neither
// `OnClick` nor the form's modal result changes.
TEST_F(ModelTest, ButtonPressRules) {
    ui::Form form(backend, "TTest", "Test");
    ui::Button ok(form, "cmdOK");
    ok.SetKind(ui::ButtonKind::Ok);
    int clicks = 0;
    ok.OnClick = [&] { ++clicks; };

    ok.SetVisible(false);
    EXPECT_FALSE(ok.Click());
    ok.SetVisible(true);
    ok.SetEnabled(false);
    EXPECT_FALSE(ok.Click());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(form.GetModalResult(), ui::ModalResult::None);

    // A successful press runs `OnClick` and, for the `Ok` kind, sets the form's modal result to
    // `Ok`.
    ok.SetEnabled(true);
    EXPECT_TRUE(ok.Click());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.GetModalResult(), ui::ModalResult::Ok);

    // A button inside a hidden container cannot be pressed either.
    ui::Panel panel(form, "Panel1");
    // `inner` is placed inside `panel`; hiding the container alone is enough to refuse the press.
    ui::Button inner(form, "cmdInner", &panel);
    panel.SetVisible(false);
    EXPECT_FALSE(inner.Click());
}

TEST_F(ModelTest, CloseKindClosesTheFormWithoutItsHandler) {
    ui::Form form(backend, "TTest", "Test");
    ui::Button later(form, "cmdLater");
    later.SetKind(ui::ButtonKind::Close);
    bool handlerRan = false;
    later.OnClick = [&] { handlerRan = true; };
    // The `Look` step runs while the modal form is showing. A `Close`-kind button closes the form
    // with `Cancel`, hides it, and skips its own `OnClick`.
    backend.User().Look([&](ui::Form*) { EXPECT_TRUE(later.Click()); });
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Cancel);
    EXPECT_FALSE(handlerRan);
    EXPECT_FALSE(form.Visible());
}

TEST_F(ModelTest, CloseQueryCanKeepAModalFormOpen) {
    ui::Form form(backend, "TTest", "Test");
    ui::Button ok(form, "cmdOK");
    ok.SetKind(ui::ButtonKind::Ok);
    int queries = 0;
    // The first query refuses, so the first press leaves the form open; the second press is
    // allowed, which makes two queries.
    form.OnCloseQuery = [&] { return ++queries > 1; };
    backend.User().Press("cmdOK").Press("cmdOK");
    EXPECT_EQ(form.ShowModal(), ui::ModalResult::Ok);
    EXPECT_EQ(queries, 2);
}

TEST_F(ModelTest, UserCanCloseOnlyFormsWithASystemMenu) {
    ui::Form withMenu(backend, "TA", "A");
    withMenu.SetBorderIcons(ui::kSystemMenu);
    // On a form with a system menu, a scripted close ends the modal loop with `Cancel`.
    backend.User().Close();
    EXPECT_EQ(withMenu.ShowModal(), ui::ModalResult::Cancel);

    ui::Form bare(backend, "TB", "B");
    bare.SetBorderIcons(0);
    ui::Button ok(bare, "cmdOK");
    ok.SetKind(ui::ButtonKind::Ok);
    // A form without border icons refuses the close and counts the refusal; the next scripted
    // step, the press, then decides the result.
    backend.User().Close().Press("cmdOK");
    EXPECT_EQ(bare.ShowModal(), ui::ModalResult::Ok);
    EXPECT_EQ(backend.User().Refusals(), 1);

    ui::Form noClose(backend, "TC", "C");
    // Without a close in its system menu, `CloseByUser` reports false and the form stays visible.
    noClose.RemoveCloseFromSystemMenu();
    noClose.Show();
    EXPECT_FALSE(noClose.CloseByUser());
    EXPECT_TRUE(noClose.Visible());
}

// `Close` on a modeless form asks `OnCloseQuery` first. A refusal keeps it visible without running
// `OnClose`; an allowed close hides it and runs `OnClose` once.
TEST_F(ModelTest, ModelessFormClosesThroughCloseQueryAndHides) {
    ui::Form form(backend, "TTest", "Test");
    bool allow = false;
    int closes = 0;
    form.OnCloseQuery = [&] { return allow; };
    form.OnClose = [&] { ++closes; };
    form.Show();
    form.Close();
    EXPECT_TRUE(form.Visible());
    allow = true;
    form.Close();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(closes, 1);
}

TEST_F(ModelTest, ProgressBarStepsAndStartsOverPastTheMaximum) {
    ui::Form form(backend, "TTest", "Test");
    ui::ProgressBar bar(form, "pbar");
    bar.SetRange(0, 360);
    bar.SetStep(1);
    // Worked example: 360 steps of 1 reach the maximum. One more step starts over at 1, not 0.
    for (int i = 0; i < 360; ++i) bar.StepIt();
    EXPECT_EQ(bar.Position(), 360);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 1);
    // Positions are clamped to the range: 500 becomes 360, and narrowing the range to 0–100 pulls
    // 360 down to 100.
    bar.SetPosition(500);
    EXPECT_EQ(bar.Position(), 360);
    bar.SetRange(0, 100);
    EXPECT_EQ(bar.Position(), 100);
}

TEST_F(ModelTest, ComboBoxSelection) {
    ui::Form form(backend, "TTest", "Test");
    ui::ComboBox combo(form, "cboDrives");
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    // Selections made by the program never fire `OnChange`. An index outside the items (7) leaves
    // no selection (-1).
    combo.SetItems({"a", "b"});
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.Text(), "b");
    EXPECT_EQ(changes, 0);  // set by the program: no OnChange
    combo.SetItemIndex(7);
    EXPECT_EQ(combo.ItemIndex(), -1);
    // Only a user selection fires `OnChange`. It is refused for an index past the items (2) or
    // while the control is disabled, which leaves index 0 in place.
    EXPECT_TRUE(combo.SelectByUser(0));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(combo.SelectByUser(2));
    combo.SetEnabled(false);
    EXPECT_FALSE(combo.SelectByUser(1));
    EXPECT_EQ(combo.ItemIndex(), 0);
}

TEST_F(ModelTest, ControlsAreFoundByDesignerName) {
    ui::Form form(backend, "TTest", "Test");
    ui::Label label(form, "lblMsg");
    ui::Timer timer(form, "tmr", 100, false);
    EXPECT_EQ(form.FindControl("lblMsg"), &label);
    EXPECT_EQ(form.FindControl("nothing"), nullptr);
    EXPECT_EQ(form.FindTimer("tmr"), &timer);
    {
        // Destroying a control removes it from the form's lookup by designer name.
        ui::Button temporary(form, "cmdTemp");
        EXPECT_NE(form.FindControl("cmdTemp"), nullptr);
    }
    EXPECT_EQ(form.FindControl("cmdTemp"), nullptr);
}

}  // namespace
