#include "ui/win32/server_info_dlg.h"

#include "resource.h"
#include "ui/dialog_rules.h"
#include "ui/win32/modal_dialog.h"

namespace lw {

namespace {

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
    CServerInfoDlg(const SettingEntry& entry, const AccountStore& accounts, int index)
        : CModalDialog(IDD_SERVER_INFO, kEntryDialogBackground), entry_(entry), accounts_(accounts), index_(index) {}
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
            SendDlgItemMessageW(Window(), e.id, EM_LIMITTEXT, static_cast<WPARAM>(e.limit), 0);
            SetItemText(e.id, e.text);
        }
        SetChecked(IDC_SVR_APOP, form.apop);
        SetChecked(IDC_SVR_ALL, form.onlyAddresses);
        SetChecked(IDC_SVR_WAVE_USE, form.waveUse);
        for (const Toggle& t : kToggles) ShowToggle(t);
    }

    void ShowToggle(const Toggle& t) const { SetItemText(t.id, ToggleText(t.toggle, IsChecked(t.id))); }

    bool OnCommand(int id, int code) override {
        for (const Toggle& t : kToggles)
            if (id == t.id && code == BN_CLICKED) {
                ShowToggle(t);
                return true;
            }
        if (id == IDC_SVR_WAVE_BROWSE) {
            ChooseFileInto(IDC_SVR_WAVE, L"Waveファイル\0*.wav\0");
            return true;
        }
        return false;
    }

    void OnOk() override {
        ServerForm form;
        form.name = ItemText(IDC_SVR_NAME);
        form.server = ItemText(IDC_SVR_ADDR);
        form.port = ItemText(IDC_SVR_PORT);
        form.user = ItemText(IDC_SVR_USER);
        form.password = ItemText(IDC_SVR_PSWD);
        const std::optional<std::string> wave = ItemPath(IDC_SVR_WAVE);
        form.wave = wave ? *wave : ItemText(IDC_SVR_WAVE);  // a stand-in, refused below
        form.waveOutsideCp932 = !wave;
        form.waveUse = IsChecked(IDC_SVR_WAVE_USE);
        form.onlyAddresses = IsChecked(IDC_SVR_ALL);
        form.apop = IsChecked(IDC_SVR_APOP);
        SettingEntry edited = entry_;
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
};

}  // namespace

bool RunServerInfoDlg(HINSTANCE instance, HWND owner, SettingEntry& entry, const AccountStore& accounts, int index) {
    CServerInfoDlg dialog(entry, accounts, index);
    if (dialog.Run(instance, owner) != IDOK) return false;
    entry = dialog.Entry();
    return true;
}

}  // namespace lw
