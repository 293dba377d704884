// What the account dialog tells the user after a connection test.
#pragma once

#include <string>

#include "engine/connection_probe.h"

namespace lw {

inline constexpr const char* kProbeCaption = "接続テスト";
inline constexpr const char* kProbeSucceededText = "接続に成功しました。";
inline constexpr const char* kTrustQuestionText = "この証明書を信頼しますか?";

struct ProbeReport {
    enum class Kind { kSucceeded, kFailed, kTrustQuestion };
    Kind kind = Kind::kFailed;
    std::string text;  // CP932, lines separated by "\n"
    // With kTrustQuestion: the SHA-256 (64 hex digits) to keep as SvrCertHash on "yes".
    std::string pin;
};

// The message box of a finished test: the count on success; the row's text and its detail on
// failure; for a certificate the user may trust, what it is and the question.
ProbeReport ReportOf(const ProbeOutcome& outcome);

}  // namespace lw
