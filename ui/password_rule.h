// The start-up password rule.
#pragma once

#include <string_view>

namespace lw {

// The prompt accepts exactly the password: not a text that only begins with it. An empty
// password accepts anything, a cancelled prompt only an empty password.
bool PasswordAccepted(std::string_view expected, std::string_view typed, bool cancelled);

}  // namespace lw
