// What the user is told about the stored files themselves: accounts whose names share one
// seen-mail file, and saves that failed. All texts are CP932.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/records.h"

namespace lw {

struct NoticeRow {
    std::string first, second, third;  // as AddResultRow takes them
};

inline constexpr const char* kSharedNameText =
    "同じ登録名称のアカウントがあります。既読メールの記録を共有するため、同じメールが繰り返し新着になります。登録名称を変えてください。";
inline constexpr const char* kSaveFailedRowText = "設定の保存に失敗しました。";

// One row per group of accounts sharing a seen-mail file: the name, the text, and each
// account of the group as "n番目(server)" with its position in the list.
std::vector<NoticeRow> SharedSeenFileRows(const AccountStore& store);

// A save that fails is told once per session: the first failure gives the message, later
// ones nothing, so a folder that stays read-only does not nag at every page switch.
class SaveFailureNotice {
public:
    // The message for `failedFiles`, or nothing when the list is empty or a failure was told.
    std::optional<std::string> Take(const std::vector<std::string>& failedFiles);
    bool Told() const { return told_; }

private:
    bool told_ = false;
};

// The message box text for the files that could not be saved.
std::string SaveFailedMessage(const std::vector<std::string>& failedFiles);

}  // namespace lw
