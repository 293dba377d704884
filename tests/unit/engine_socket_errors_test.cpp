/*
 * Checks that GetSocketErrorText fills the text and returns 0 or 1 for a range of socket error
 * numbers.
 */
#include <gtest/gtest.h>

#include "engine/socket_errors.h"

namespace lw {
namespace {

TEST(SocketErrors, TextsByWindowsSocketsNumber) {
    struct Case {
        int code;
        int result;
        std::string text;
    };
    // A listed number gives its text byte for byte, trailing blank included. Any number outside
    // the list, such as 10061 or -1, gets the catch-all text and 1.
    const Case cases[] = {
        {0, 0, ""},
        {10035, 0, ""},
        {10022, 1, "ソケットは Bind を使ってバインドされていません。"},
        {10054, 1, "リモート側から仮想回路がリセットされました。 "},  // with its trailing blank
        {10093, 1, "この API を使う前に AfxSocketInit の呼び出しが正常終了していることが必要です。"},
        {10061, 1, "その他エラー"},
        {-1, 1, "その他エラー"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(GetSocketErrorText(c.code, text), c.result) << c.code;
        EXPECT_EQ(text, c.text) << c.code;
    }
}

}  // namespace
}  // namespace lw
