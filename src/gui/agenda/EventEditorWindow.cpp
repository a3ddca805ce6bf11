/*
 * Presents an EventEditorForm as a skinned modal dialog and keeps the two in step. Every user
 * action (typing, focus changes, spins, the repeat choice, checks, arrow keys, the calendar) goes
 * to a form method, and then Mirror copies all of the form's fields back into the controls. While
 * Mirror writes, mirroring_ is set, so the text, spin and choice handlers ignore what those writes
 * raise. The dialog ends through FinishModal: kModalOk once form_.OnOk agrees, kModalAbort for
 * Delete and kModalCancel for Cancel.
 */
#include "gui/agenda/EventEditorWindow.h"

#include <wx/calctrl.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

#include "core/text/Translate.h"
#include "gui/ui/ModalWindow.h"
#include "gui/ui/TextConversion.h"
#include "gui/ui/TitleAnimation.h"

namespace agendix {

namespace {

// Changes a text control only when its text differs, leaving the caret where the user is.
void MirrorText(wxTextCtrl* control, const std::string& text) {
    const wxString value = ToWx(text);
    // Equal text returns early, so a field whose text the form kept as typed is left untouched,
    // caret and selection included.
    if (control->GetValue() == value) return;
    // The caret is kept but clamped to the new text's end: a caret at 10 in a text replaced by 6
    // characters ends at 6.
    const long caret = control->GetInsertionPoint();
    // ChangeValue, unlike SetValue, raises no wxEVT_TEXT, so mirroring never looks like typing.
    control->ChangeValue(value);
    control->SetInsertionPoint(std::min<long>(caret, control->GetLastPosition()));
}

}  // namespace

EventEditorWindow::EventEditorWindow(wxWindow* parent, EventEditorForm& form,
                                     const std::string& skinFolder)
    : SkinnedDialog(
          parent, Tr(EventEditorForm::kCaption),
          wxSize(EventEditorForm::kClientSize.Width, EventEditorForm::kClientSize.Height)),
      form_(form) {
    // Creation handler.
    SetSkinFolder(skinFolder);
    SetBlink(false);
    SetCaption(Tr(EventEditorForm::kCaption));
    SetFrameButtons(0);
    SetAnimatedIcons(ProgramAnimations());
    SetAnimated(false);
    SetFont(wxFont(wxFontInfo(8)));
    // Labels use a smaller font than the dialog's 8 points; AddLabel reads labelFont_, so it must
    // be set before the first label is added.
    labelFont_ = wxFont(wxFontInfo(7.5));
    SetForegroundColour(*wxBLACK);

    AddLabel(Tr("Start date"), 16, 24);
    startDateEdit = AddEdit(EventField::StartDate, 8, 40, 75, 21);
    startCalendarButton = AddCalendarButton(EventField::StartDate, startDateEdit, 83, 40);
    AddLabel(Tr("Start time"), 112, 24);
    startTimeEdit = AddEdit(EventField::StartTime, 104, 40, 97, 21);
    AddLabel(Tr("End time"), 208, 24);
    endTimeEdit = AddEdit(EventField::EndTime, 208, 40, 97, 21);
    AddLabel(Tr("End date"), 304, 24);
    endDateEdit = AddEdit(EventField::EndDate, 304, 40, 68, 21);
    endCalendarButton = AddCalendarButton(EventField::EndDate, endDateEdit, 372, 40);

    AddLabel(Tr("Duration (minutes)"), 208, 64);
    // The duration spin also allows negative values; what it shows is always reset by Mirror from
    // the form's durationMinutes.
    durationSpin = std::make_unique<SpinEdit>(this, 208, 80, 97, 22, -99999999, 99999999, 1);
    durationLabel = AddLabel("", 208, 104);
    AddLabel(Tr("Notice (minutes)"), 304, 64);
    // The notice spin steps by 15 minutes between 0 and the form's kMaxAdvance.
    advanceSpin =
        std::make_unique<SpinEdit>(this, 304, 80, 89, 22, 0, EventEditorForm::kMaxAdvance, 15);
    // The typed field is capped at four characters.
    advanceSpin->Field()->SetMaxLength(4);
    advanceLabel = AddLabel("", 304, 104);

    doneCheck = new wxCheckBox(this, wxID_ANY, ToWx(Tr("Done")), wxPoint(8, 66));
    notifyCheck = new wxCheckBox(this, wxID_ANY, ToWx(Tr("Remind me")), wxPoint(8, 84));

    AddLabel(Tr("Short description of the event"), 8, 104);
    titleEdit = AddEdit(EventField::Title, 8, 120, 385, 21);
    AddLabel(Tr("Long description"), 8, 144);
    descriptionEdit = AddEdit(EventField::Description, 8, 160, 385, 34, wxTE_MULTILINE | wxVSCROLL);
    // The repeat row takes the memo's last lines; the memo scrolls.
    AddLabel(Tr("Repeat"), 8, 201);
    repeatChoice = new wxChoice(this, wxID_ANY, wxPoint(64, 196), wxSize(137, 25));
    // The entries' order must match RepeatFrequency, because the selection index is cast to it in
    // the choice handler and cast back in Mirror: the third entry is index 2 both ways.
    for (const char* name : {TrNoop("none"), TrNoop("daily"), TrNoop("weekly on this weekday"),
                             TrNoop("monthly on this day"), TrNoop("yearly")})
        repeatChoice->Append(ToWx(Tr(name)));
    AddLabel(Tr("until"), 208, 201);
    untilEdit = AddEdit(EventField::RepeatUntil, 264, 198, 129, 21);
    untilEdit->SetToolTip(ToWx(Tr("Empty: repeats for ever")));
    // Text past a field's size is refused as it is typed or pasted; what is there stays.
    titleLimit_ = std::make_unique<ByteLimitedText>(titleEdit, EventEditorForm::kTitleBytes);
    descriptionLimit_ = std::make_unique<ByteLimitedText>(
        descriptionEdit, EventEditorForm::kDescriptionBytes, StoredForm::Lines);

    printButton = new wxButton(this, wxID_ANY, ToWx(Tr("Print")), wxPoint(40, 224), wxSize(75, 25));
    printButton->Hide();
    deleteButton =
        new wxButton(this, wxID_ANY, ToWx(Tr("Delete")), wxPoint(136, 224), wxSize(75, 25));
    cancelButton =
        new wxButton(this, wxID_ANY, ToWx(Tr("Cancel")), wxPoint(232, 224), wxSize(75, 25));
    okButton = new wxButton(this, wxID_ANY, ToWx(Tr("OK")), wxPoint(320, 224), wxSize(75, 25));
    // Enter in a field is OK.
    okButton->SetDefault();

    // Spin and choice changes are ignored while mirroring_ is set, so values written by Mirror are
    // not sent back to the form as user changes.
    durationSpin->OnChange = [this](int minutes) {
        if (mirroring_) return;
        form_.SetDuration(minutes);
        Mirror();
    };
    advanceSpin->OnChange = [this](int minutes) {
        if (mirroring_) return;
        form_.SetAdvance(minutes);
        Mirror();
    };
    repeatChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        if (mirroring_) return;
        form_.SetRepeat(static_cast<RepeatFrequency>(event.GetSelection()));
        Mirror();
    });
    // Not guarded by mirroring_: wxCheckBox::SetValue in Mirror raises no wxEVT_CHECKBOX.
    doneCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        form_.SetDone(event.IsChecked());
        Mirror();
    });
    notifyCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        form_.SetNotify(event.IsChecked());
        Mirror();
    });
    // Delete ends the dialog without consulting the form.
    deleteButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalAbort); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(kModalCancel); });
    okButton->Bind(wxEVT_BUTTON, &EventEditorWindow::OnOk, this);
    // Pressing OK moves the focus to it, which finishes the field being typed before the click:
    // the form is told first what the dialog showed.
    okButton->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        // Skip lets the button still take the click and send wxEVT_BUTTON to OnOk afterwards.
        if (okButton->IsEnabled()) form_.OkPressed();
        event.Skip();
    });
    // Run after every control exists, since the order names them all.
    SetTabOrder();
    CancelOnEscapeAndClose(*this, kModalCancel);
    // On showing, the short description has the focus.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) titleEdit->SetFocus();
        event.Skip();
    });
    // The first Mirror fills every control from the form, with mirroring_ set so no handler writes
    // back.
    Mirror();
}

wxButton* EventEditorWindow::AddCalendarButton(EventField field, wxTextCtrl* edit, int x, int y) {
    auto* button = new wxButton(this, wxID_ANY, wxString::FromUTF8("\xE2\x96\xBE"), wxPoint(x, y),
                                wxSize(21, 21), wxBU_EXACTFIT);
    button->SetToolTip(ToWx(Tr("Choose the day on a calendar")));
    button->Bind(wxEVT_BUTTON, [this, field, edit](wxCommandEvent&) { ShowCalendar(field, edit); });
    // The arrows step the day; Alt+Down drops the calendar down.
    edit->Bind(wxEVT_KEY_DOWN, [this, field, edit](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_DOWN || key == WXK_NUMPAD_DOWN) && event.AltDown()) {
            ShowCalendar(field, edit);
        } else if ((key == WXK_UP || key == WXK_NUMPAD_UP) && !event.HasAnyModifiers()) {
            // Up is one day later and Down one day earlier. The key is not skipped, so the text
            // control never sees it.
            form_.StepDate(field, 1);
            Mirror();
        } else if ((key == WXK_DOWN || key == WXK_NUMPAD_DOWN) && !event.HasAnyModifiers()) {
            form_.StepDate(field, -1);
            Mirror();
        } else {
            // Other keys, and Up or Down with other modifiers, such as Ctrl+Down or Alt+Up, go on
            // to the text control.
            event.Skip();
        }
    });
    return button;
}

namespace {

// The calendar under a date field: the day picked goes to the field at once; a double click,
// Enter, Escape or a click elsewhere closes it.
class CalendarPopup final : public wxPopupTransientWindow {
  public:
    CalendarPopup(wxWindow* parent, const wxDateTime& shown,
                  std::function<void(const wxDateTime&)> picked)
        : wxPopupTransientWindow(parent, wxBORDER_SIMPLE) {
        calendar = new wxCalendarCtrl(this, wxID_ANY, shown, wxPoint(0, 0), wxDefaultSize,
                                      wxCAL_MONDAY_FIRST | wxCAL_SHOW_SURROUNDING_WEEKS);
        SetClientSize(calendar->GetBestSize());
        calendar->SetSize(GetClientSize());
        calendar->Bind(wxEVT_CALENDAR_SEL_CHANGED,
                       [picked](wxCalendarEvent& event) { picked(event.GetDate()); });
        // Dismiss only hides the popup; ShowCalendar destroys it before making the next one.
        calendar->Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent&) { Dismiss(); });
        calendar->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_ESCAPE)
                Dismiss();
            else
                event.Skip();
        });
    }
    wxCalendarCtrl* calendar;
};

}  // namespace

void EventEditorWindow::ShowCalendar(EventField field, wxTextCtrl* edit) {
    // The field is finished first, so that the calendar opens on the day it shows.
    form_.LeaveField(field);
    // Mirror shows the completed field before FieldDate reads it back from the form.
    Mirror();
    DateParts day;
    // A field the form cannot read as a date opens no calendar.
    if (!form_.FieldDate(field, day)) return;
    // A popup from an earlier opening is still alive, only hidden, and is destroyed here.
    if (calendar_) calendar_->Destroy();
    // DateParts months are 1 to 12 and wxDateTime months 0 to 11: month 3 becomes wxDateTime::Mar,
    // value 2, and the picked callback adds 1 back.
    auto* popup = new CalendarPopup(
        this,
        wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day.day),
                   static_cast<wxDateTime::Month>(day.month - 1), day.year),
        [this, field](const wxDateTime& picked) {
            form_.SetDate(field,
                          DateParts{picked.GetYear(), picked.GetMonth() + 1, picked.GetDay()});
            Mirror();
        });
    // calendar_ keeps only the latest popup, so the next opening can destroy it.
    calendar_ = popup;
    // The origin is the edit's screen corner and the height is the edit's, so the popup opens just
    // under the field, or above it when the screen has no room below.
    popup->Position(edit->GetScreenPosition(), wxSize(0, edit->GetSize().y));
    // The calendar gets the focus, so its own key handler sees Enter and Escape.
    popup->Popup(popup->calendar);
}

// Tab goes through the window as it reads: row by row, each from the left.
void EventEditorWindow::SetTabOrder() {
    const std::vector<wxWindow*> order = {startDateEdit,
                                          startCalendarButton,
                                          startTimeEdit,
                                          endTimeEdit,
                                          endDateEdit,
                                          endCalendarButton,
                                          doneCheck,
                                          notifyCheck,
                                          durationSpin->Field(),
                                          advanceSpin->Field(),
                                          titleEdit,
                                          descriptionEdit,
                                          repeatChoice,
                                          untilEdit,
                                          deleteButton,
                                          cancelButton,
                                          okButton};
    // Each control is placed right after the one before it, starting from the second; the spins
    // take part through their inner text fields.
    for (std::size_t k = 1; k < order.size(); ++k) order[k]->MoveAfterInTabOrder(order[k - 1]);
}

wxStaticText* EventEditorWindow::AddLabel(const std::string& text, int x, int y) {
    auto* label = new wxStaticText(this, wxID_ANY, ToWx(text), wxPoint(x, y));
    label->SetForegroundColour(*wxBLACK);
    label->SetFont(labelFont_);
    return label;
}

wxTextCtrl* EventEditorWindow::AddEdit(EventField field, int x, int y, int width, int height,
                                       long style) {
    auto* edit = new wxTextCtrl(this, wxID_ANY, "", wxPoint(x, y), wxSize(width, height), style);
    edit->Bind(wxEVT_TEXT, [this, edit, field](wxCommandEvent& event) {
        // Skip comes first, so the control's own handling runs even when this handler returns
        // early.
        event.Skip();
        if (mirroring_) return;
        // Every keystroke or paste hands the field's whole current text to the form.
        form_.TypeText(field, FromWx(edit->GetValue()));
        // Only the limits of the descriptions change what was typed.
        if (field == EventField::Title || field == EventField::Description) Mirror();
    });
    edit->Bind(wxEVT_SET_FOCUS, [this, field](wxFocusEvent& event) {
        event.Skip();
        // The form is told which field is being edited.
        form_.EnterField(field);
    });
    edit->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent& event) {
        event.Skip();
        // On leaving, the form completes the field's text (dates are made whole), and Mirror shows
        // the completed value.
        form_.LeaveField(field);
        Mirror();
    });
    return edit;
}

void EventEditorWindow::Mirror() {
    const EventEditorFields& f = form_.Fields();
    // Set for every write below and cleared only at the end, so the handlers those writes raise
    // leave the form alone.
    mirroring_ = true;
    MirrorText(startDateEdit, f.startDate);
    MirrorText(startTimeEdit, f.startTime);
    MirrorText(endTimeEdit, f.endTime);
    MirrorText(endDateEdit, f.endDate);
    // Spins and labels are written only when they differ, so controls that did not change are not
    // touched.
    if (durationSpin->Value() != f.durationMinutes) durationSpin->SetValue(f.durationMinutes);
    if (advanceSpin->Value() != f.advanceMinutes) advanceSpin->SetValue(f.advanceMinutes);
    if (durationLabel->GetLabel() != ToWx(f.durationText))
        durationLabel->SetLabel(ToWx(f.durationText));
    if (advanceLabel->GetLabel() != ToWx(f.advanceText))
        advanceLabel->SetLabel(ToWx(f.advanceText));
    // Check boxes are set every time; SetValue raises no event here.
    doneCheck->SetValue(f.done);
    notifyCheck->SetValue(f.notify);
    notifyCheck->Enable(f.notifyEnabled);
    // The dialog's black text would make it look enabled.
    notifyCheck->SetForegroundColour(
        f.notifyEnabled ? *wxBLACK : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    MirrorText(titleEdit, f.title);
    MirrorText(descriptionEdit, f.description);
    if (repeatChoice->GetSelection() != static_cast<int>(f.repeat))
        repeatChoice->SetSelection(static_cast<int>(f.repeat));
    repeatChoice->Enable(f.repeatEnabled);
    MirrorText(untilEdit, f.repeatUntil);
    // For example, with repeatEnabled true and repeat None, the choice stays usable but the until
    // field is disabled.
    untilEdit->Enable(f.repeatEnabled && f.repeat != RepeatFrequency::None);
    deleteButton->Enable(f.deleteEnabled);
    // okEnabled also decides whether the left-button handler calls OkPressed.
    okButton->Enable(f.okEnabled);
    mirroring_ = false;
}

void EventEditorWindow::OnOk(wxCommandEvent&) {
    // The form decides whether OK closes the dialog; on false it stays open, and Mirror shows
    // whatever the form changed.
    const bool close = form_.OnOk();
    Mirror();
    if (close) Finish(kModalOk);
}

void EventEditorWindow::Finish(int result) {
    FinishModal(*this, result);
}

}  // namespace agendix
