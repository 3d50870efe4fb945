/*
 * Asks for the first password in a modal dialog and hands it back as UTF-8. ask_first_password
 * runs the dialog, whose OK handler passes both entries to first_run_refusal and closes only when
 * that returns an empty key. Otherwise the key is turned into red text and the owner can try
 * again.
 */
#include "shell/first_run_wx.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/language.h"

namespace {

constexpr int FIELD_WIDTH = 260;
constexpr int BORDER = 10;

wxString text_of(const char* key) {
  return wxString::FromUTF8(language::window_text(key));
}

class FirstRunDialog : public wxDialog {
 public:
  explicit FirstRunDialog(const std::string& address)
      : wxDialog(nullptr, wxID_ANY, text_of("firstRunTitle"), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, text_of("firstRunIntro")), 0, wxALL, BORDER);
    auto* grid = new wxFlexGridSizer(2, BORDER, BORDER);
    password_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FIELD_WIDTH, -1), wxTE_PASSWORD);
    again_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FIELD_WIDTH, -1), wxTE_PASSWORD);
    grid->Add(new wxStaticText(this, wxID_ANY, text_of("password")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(password_);
    grid->Add(new wxStaticText(this, wxID_ANY, text_of("passwordAgain")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(again_);
    box->Add(grid, 0, wxLEFT | wxRIGHT, BORDER);
    refusal_ = new wxStaticText(this, wxID_ANY, "");
    refusal_->SetForegroundColour(*wxRED);
    box->Add(refusal_, 0, wxALL, BORDER);
    // Without an address the whole line is left out, not shown with a blank value.
    if (!address.empty())
      box->Add(new wxStaticText(this, wxID_ANY, text_of("phoneAddress") + " " + wxString::FromUTF8(address)), 0,
               wxLEFT | wxRIGHT | wxBOTTOM, BORDER);
    // The toolkit's own Cancel would stay English.
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, text_of("cancel")));
    buttons->Realize();
    box->Add(buttons, 0, wxEXPAND | wxALL, BORDER);
    SetSizerAndFit(box);
    Centre();
    password_->SetFocus();
    // OnOK does not skip the event, so the toolkit's own OK handling, which would close the
    // dialog, does not run.
    Bind(wxEVT_BUTTON, &FirstRunDialog::OnOK, this, wxID_OK);
  }

  std::string password() const { return password_->GetValue().utf8_string(); }

 private:
  // The dialog owns these controls as its children and deletes them with itself.
  wxTextCtrl* password_;
  wxTextCtrl* again_;
  wxStaticText* refusal_;

  void OnOK(wxCommandEvent&) {
    std::string why = first_run_refusal(password(), again_->GetValue().utf8_string());
    if (why.empty()) return EndModal(wxID_OK);
    refusal_->SetLabel(text_of(why.c_str()));
    // The refusal text starts empty, so the dialog must be laid out and resized to make room for
    // it.
    Layout();
    Fit();
    password_->SetFocus();
  }
};

}  // namespace

std::string first_run_refusal(const std::string& password, const std::string& again) {
  // Tested first, since two empty entries are equal and would otherwise be accepted.
  if (password.empty()) return "passwordEmpty";
  if (password != again) return "passwordsDiffer";
  return "";
}

std::optional<std::string> ask_first_password(const std::string& address) {
  FirstRunDialog dialog(address);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // Read while the dialog still exists, as the text lives in its control.
  return dialog.password();
}
