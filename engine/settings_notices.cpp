/*
 * Builds the notices about stored files. SharedSeenFileRows makes one result row for each group
 * from AccountsSharingSeenFile. SaveFailureNotice::Take hands out the text of SaveFailedMessage at
 * most once per object.
 */
#include "engine/settings_notices.h"

#include "engine/seen_list.h"

namespace lw {

std::vector<NoticeRow> SharedSeenFileRows(const AccountStore& store) {
    std::vector<NoticeRow> rows;
    for (const std::vector<int>& group : AccountsSharingSeenFile(store)) {
        std::string accounts;
        for (int a : group) {
            if (!accounts.empty()) accounts += "、";
            // Positions are shown one-based, so the account at index 0 appears as "1番目(server)".
            // Accounts after the first in a group are joined with "、".
            accounts += std::to_string(a + 1) + "番目(" + store.Accounts[a].SvrAddr.str() + ")";
        }
        rows.push_back({store.Accounts[group.front()].SvrName.str(), kSharedNameText, accounts});
    }
    return rows;
}

std::optional<std::string> SaveFailureNotice::Take(const std::vector<std::string>& failedFiles) {
    // told_ is set only when a message is actually returned, so an empty list does not use up the
    // single notice.
    if (failedFiles.empty() || told_) return std::nullopt;
    told_ = true;
    return SaveFailedMessage(failedFiles);
}

std::string SaveFailedMessage(const std::vector<std::string>& failedFiles) {
    std::string message =
        "設定を保存できませんでした。フォルダが書き込み禁止か、ディスクがいっぱいの可能性があります。"
        "保存できなかったファイルは以前の内容のまま残っています。\n";
    for (const std::string& file : failedFiles) message += "\n" + file;
    return message;
}

}  // namespace lw
