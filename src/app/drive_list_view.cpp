/*
 * Fills the drive combo box from the list's lines and paints the status area for the selected
 * drive. The list does all the checking; the view only turns its verdict into captions,
 * visibility, text colour and the Update button's state. When a drive is offered, Show lays out
 * the revision labels, through the window's relayout callback if one was given, else through
 * LayOutRevisionLabels.
 */
#include "app/drive_list_view.h"

namespace app {
namespace {

constexpr int kLabelGap = 10;

void SetTextColour(ui::Label& label, ui::Color colour) {
    ui::Font font = label.GetFont();
    font.color = colour;
    label.SetFont(font);
}

ui::Color ColourOf(drives::StatusColour colour) {
    return colour == drives::StatusColour::Black ? ui::kBlack : ui::kMaroon;
}

}  // namespace

void LayOutRevisionLabels(const ui::Label& lblUpdateMsg, ui::Label& lblOldFW, ui::Label& lblTo, ui::Label& lblNewFW) {
    // Integer halves: with top 20 and height 15 the middle is 27, and a label 13 high then gets
    // top 27 - 6 = 21.
    const int middle = lblUpdateMsg.Top() + lblUpdateMsg.Height() / 2;
    lblOldFW.SetLeft(lblUpdateMsg.Left() + lblUpdateMsg.Width() + kLabelGap);
    lblTo.SetLeft(lblOldFW.Left() + lblOldFW.Width() + kLabelGap);
    lblNewFW.SetLeft(lblTo.Left() + lblTo.Width() + kLabelGap);
    for (ui::Label* label : {&lblOldFW, &lblTo, &lblNewFW}) label->SetTop(middle - label->Height() / 2);
}

DriveListView::DriveListView(drives::DriveList& list, DriveListControls controls, Relayout relayout)
    : list_(list), controls_(controls), relayout_(std::move(relayout)) {}

void DriveListView::BuildDriveList() {
    // Emptied before the list is rebuilt, so the box shows no stale lines while the drives are
    // read.
    controls_.cboDrives.ClearItems();
    list_.BuildDriveList();
    ShowLines();
}

void DriveListView::ShowLines() {
    controls_.cboDrives.ClearItems();
    for (const drives::ListLine& line : list_.Lines()) controls_.cboDrives.AddItem(line.text);
    controls_.cboDrives.SetItemIndex(list_.InitialLine());
}

drives::Selection DriveListView::Selected() const { return list_.SelectionAt(controls_.cboDrives.ItemIndex()); }

void DriveListView::cboDrivesChange() {
    // An empty result leaves the status area as it was.
    if (const std::optional<drives::SelectionStatus> status = list_.SelectionChanged(Selected())) Show(*status);
}

void DriveListView::Show(const drives::SelectionStatus& status) {
    controls_.cmdUpdate.SetEnabled(status.offered);
    controls_.lblOldFW.SetVisible(status.offered);
    // The arrow and the new revision need both an offered drive and a new revision to show.
    controls_.lblTo.SetVisible(status.offered && status.showsNewRevision);
    controls_.lblNewFW.SetVisible(status.offered && status.showsNewRevision);
    controls_.lblUpdateMsg.SetCaption(status.text);
    SetTextColour(controls_.lblUpdateMsg, ColourOf(status.colour));
    // A drive that is not offered keeps its old revision captions, but the labels are hidden
    // above.
    if (!status.offered) return;
    SetTextColour(controls_.lblTo, ui::kBlack);
    controls_.lblNewFW.SetCaption(status.newRevision);
    controls_.lblOldFW.SetCaption(status.oldRevision);
    // Runs after the captions are set, so the layout sees the labels as they now read.
    if (relayout_) {
        relayout_();
    } else {
        LayOutRevisionLabels(controls_.lblUpdateMsg, controls_.lblOldFW, controls_.lblTo, controls_.lblNewFW);
    }
}

}  // namespace app
