/*
 * Decides whether a typed start-up password is accepted, by exact comparison.
 */
#include "ui/password_rule.h"

namespace lw {

bool PasswordAccepted(std::string_view expected, std::string_view typed, bool cancelled) {
    if (expected.empty()) return true;
    return !cancelled && typed == expected;
}

}  // namespace lw
