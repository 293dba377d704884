// What the account dialog tells the user after a connection test.
#pragma once

#include <string>

#include "engine/connection_probe.h"

namespace lw {

inline constexpr const char* kProbeCaption = "接続テスト";
inline constexpr const char* kTrustQuestionText = "この証明書を信頼しますか?";

struct ProbeReport {
    enum class Kind { kSucceeded, kFailed, kTrustQuestion };
    Kind kind = Kind::kFailed;
    std::string text;  // CP932, lines separated by "\n"
    // With kTrustQuestion: the SHA-256 (64 hex digits) to keep as SvrCertHash on "yes".
    std::string pin;
};

// The message box of a finished test: the outcome in words, and for a certificate the user may
// trust, the question whether to.
ProbeReport ReportOf(const ProbeOutcome& outcome);

}  // namespace lw
