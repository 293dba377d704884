/*
 * Edits one mail account in a modal dialog built on `CModalDialog`. `OnInit` fills the controls
 * from `ServerFormFrom(entry_)`. `OnCommand` keeps the toggle captions in step with their check
 * boxes, offers a sound-file chooser, adjusts the port when the security choice changes, and runs
 * the connection test. `ReadForm` turns the controls back into a `ServerForm`. Both the test and
 * `OnOk` validate that form, put focus on the field that was refused, and zero the password copy.
 * The certificate pin has no control: it lives in `certHash_` and `certHashServer_` and can be
 * replaced by trusting a server during a test. `RunServerInfoDlg` copies `entry_` back only when
 * the dialog ends with OK.
 */
#include "ui/win32/server_info_dlg.h"

#include "resource.h"
#include "text/encoding.h"
#include "ui/dialog_rules.h"
#include "ui/probe_report.h"
#include "ui/win32/connection_test.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

// Pairs a check box with the toggle whose caption follows the box's state.
struct Toggle {
    int id;
    EntryToggle toggle;
};
constexpr Toggle kToggles[] = {
    {IDC_SVR_APOP, EntryToggle::Apop},
    {IDC_SVR_ALL, EntryToggle::OnlyAddresses},
    {IDC_SVR_WAVE_USE, EntryToggle::WaveUse},
};
// By ServerFormField.
constexpr int kFieldControls[] = {IDC_SVR_NAME, IDC_SVR_ADDR, IDC_SVR_PORT, IDC_SVR_USER, IDC_SVR_PSWD, IDC_SVR_WAVE};

class CServerInfoDlg final : public CModalDialog {
public:
    CServerInfoDlg(const SettingEntry& entry, const AccountStore& accounts, int index, int probeTimeoutSeconds,
                   ConnectionTester test)
        : CModalDialog(IDD_SERVER_INFO, kEntryDialogBackground),
          entry_(entry),
          accounts_(accounts),
          index_(index),
          probeTimeoutSeconds_(probeTimeoutSeconds),
          test_(test ? std::move(test) : ConnectionTester(RunConnectionTest)) {}
    const SettingEntry& Entry() const { return entry_; }

private:
    void OnInit() override {
        const ServerForm form = ServerFormFrom(entry_);
        const struct {
            int id;
            const std::string& text;
            int limit;
        } edits[] = {
            {IDC_SVR_NAME, form.name, 50}, {IDC_SVR_ADDR, form.server, 50}, {IDC_SVR_PORT, form.port, 5},
            {IDC_SVR_USER, form.user, 50}, {IDC_SVR_PSWD, form.password, 50}, {IDC_SVR_WAVE, form.wave, 260},
        };
        for (const auto& e : edits) {
            // The limit is set before the text, for example five characters for the port.
            SendDlgItemMessageW(Window(), e.id, EM_LIMITTEXT, static_cast<WPARAM>(e.limit), 0);
            SetItemText(e.id, e.text);
        }
        HWND security = GetDlgItem(Window(), IDC_SVR_SECURE);
        // Choices are added in `kSecurityChoices` order, so `form.security` can serve directly as
        // the combo index.
        for (const char* choice : kSecurityChoices)
            SendMessageW(security, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp932ToUtf16(choice).c_str()));
        SendMessageW(security, CB_SETCURSEL, static_cast<WPARAM>(form.security), 0);
        certHash_ = form.certHash;
        certHashServer_ = form.certHashServer;
        SetChecked(IDC_SVR_APOP, form.apop);
        SetChecked(IDC_SVR_ALL, form.onlyAddresses);
        SetChecked(IDC_SVR_WAVE_USE, form.waveUse);
        // Sets the starting caption of each toggle to match its initial check state.
        for (const Toggle& t : kToggles) ShowToggle(t);
    }

    void ShowToggle(const Toggle& t) const { SetItemText(t.id, ToggleText(t.toggle, IsChecked(t.id))); }

    // Returns true when the command was handled here; false leaves it to the base dialog.
    bool OnCommand(int id, int code) override {
        for (const Toggle& t : kToggles)
            if (id == t.id && code == BN_CLICKED) {
                ShowToggle(t);
                return true;
            }
        if (id == IDC_SVR_WAVE_BROWSE) {
            // The literal's own terminator supplies the second null that ends the filter list.
            ChooseFileInto(IDC_SVR_WAVE, L"Waveファイル\0*.wav\0");
            return true;
        }
        if (id == IDC_SVR_SECURE && code == CBN_SELCHANGE) {
            const std::string port = ItemText(IDC_SVR_PORT);
            const std::string chosen = PortTextForSecurity(SecurityChoice(), port);
            // The port is rewritten only when `PortTextForSecurity` gives different text, so an
            // unchanged port is left as it is.
            if (chosen != port) SetItemText(IDC_SVR_PORT, chosen);
            return true;
        }
        if (id == IDC_SVR_TEST && code == BN_CLICKED) {
            TestConnection();
            return true;
        }
        return false;
    }

    int SecurityChoice() const {
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected.
        return static_cast<int>(SendDlgItemMessageW(Window(), IDC_SVR_SECURE, CB_GETCURSEL, 0, 0));
    }

    void TestConnection() {
        ServerForm form = ReadForm();
        SettingEntry target;
        // Validates the form into a separate probe entry, leaving `entry_` untouched.
        const FieldProblem problem = ProbeEntryFromForm(form, target);
        // The password in the form copy is zeroed before any message can appear.
        SecureZeroMemory(form.password.data(), form.password.size());
        if (!problem.ok()) {
            Inform(problem.message, kMessageCaption);
            SetFocus(GetDlgItem(Window(), kFieldControls[problem.field]));
            return;
        }
        ProbeOutcome outcome;
        // No input reaches the dialog while its test runs; the rest of the program carries on.
        EnableWindow(Window(), FALSE);
        const HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        const bool ended = test_(target, probeTimeoutSeconds_, outcome);
        SetCursor(cursor);
        EnableWindow(Window(), TRUE);
        SecureZeroMemory(&target, sizeof target);
        // When the tester reports that it did not end, no result is shown.
        if (!ended) return;
        const ProbeReport report = ReportOf(outcome);
        UINT style = MB_OK | MB_ICONWARNING;
        if (report.kind == ProbeReport::Kind::kSucceeded) style = MB_OK | MB_ICONINFORMATION;
        // A trust question defaults to No, so pressing Enter does not trust the certificate.
        if (report.kind == ProbeReport::Kind::kTrustQuestion) style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
        const int answer = MessageBoxW(Window(), Cp932ToUtf16(report.text).c_str(), Cp932ToUtf16(kProbeCaption).c_str(), style);
        if (report.kind == ProbeReport::Kind::kTrustQuestion && answer == IDYES) {
            // Trusting rewrites the pin in `form`. It is copied into the members so that a later
            // `ReadForm` and OK carry it.
            TrustCertificate(form, report.pin, form.server);
            certHash_ = form.certHash;
            certHashServer_ = form.certHashServer;
        }
        SetFocus(GetDlgItem(Window(), IDC_SVR_TEST));
    }

    ServerForm ReadForm() const {
        ServerForm form;
        form.name = ItemText(IDC_SVR_NAME);
        form.server = ItemText(IDC_SVR_ADDR);
        form.port = ItemText(IDC_SVR_PORT);
        form.user = ItemText(IDC_SVR_USER);
        form.password = ItemText(IDC_SVR_PSWD);
        const std::optional<std::string> wave = ItemPath(IDC_SVR_WAVE);
        form.wave = wave ? *wave : ItemText(IDC_SVR_WAVE);  // a stand-in, which the form refuses
        // Marks a path that could not be read as CP932 so that the form can refuse it.
        form.waveOutsideCp932 = !wave;
        form.waveUse = IsChecked(IDC_SVR_WAVE_USE);
        form.onlyAddresses = IsChecked(IDC_SVR_ALL);
        form.apop = IsChecked(IDC_SVR_APOP);
        form.security = SecurityChoice();
        form.certHash = certHash_;
        form.certHashServer = certHashServer_;
        return form;
    }

    void OnOk() override {
        ServerForm form = ReadForm();
        SettingEntry edited = entry_;
        // Applies the form to a copy, so a refused form leaves `entry_` as it was. `accounts_` and
        // `index_` let the name be compared with those of the other accounts.
        const FieldProblem problem = ApplyServerForm(form, edited, &accounts_, index_);
        SecureZeroMemory(form.password.data(), form.password.size());
        if (!problem.ok()) {
            Inform(problem.message, kMessageCaption);
            SetFocus(GetDlgItem(Window(), kFieldControls[problem.field]));
            return;
        }
        entry_ = edited;
        SecureZeroMemory(&edited, sizeof edited);
        EndDialog(Window(), IDOK);
    }

    SettingEntry entry_;
    const AccountStore& accounts_;
    int index_;
    int probeTimeoutSeconds_;
    ConnectionTester test_;
    // The pin the form keeps, and the server it belongs to (a test may trust a new one).
    std::string certHash_, certHashServer_;
};

}  // namespace

bool RunServerInfoDlg(HINSTANCE instance, HWND owner, SettingEntry& entry, const AccountStore& accounts, int index,
                      int probeTimeoutSeconds, ConnectionTester test) {
    CServerInfoDlg dialog(entry, accounts, index, probeTimeoutSeconds, std::move(test));
    // On any result other than IDOK, `entry` is left unchanged.
    if (dialog.Run(instance, owner) != IDOK) return false;
    entry = dialog.Entry();
    return true;
}

}  // namespace lw
