// The result rows' texts for the login steps, shared by the check engine and the connection test.
#pragma once

#include <string_view>

#include "engine/host.h"

namespace lw {

// Login-step texts: the refusal message and the send-failure message of each step.
struct LoginStepTexts {
    int step;
    std::string_view refusal;
    std::string_view sendFailure;
};
inline constexpr LoginStepTexts kLoginTexts[] = {
    {STEP_GREETING, "サーバーへの接続に失敗しました。", "ユーザー名が間違っているおそれがあります。"},
    {STEP_APOP_GREETING, "サーバーへの接続に失敗しました。", "ユーザー名が間違っているおそれがあります。"},
    {STEP_USER_OK, "ユーザー名が間違っている恐れがあります。", "パスワードが間違っているおそれがあります。"},
    {STEP_LOGIN_OK, "パスワードが間違っている可能性があります。", "STAT の実行に失敗しました。"},
    {STEP_STAT_REPLY, "STAT に失敗しました。", "UIDL の取得に失敗しました。"},
};

}  // namespace lw
