// A fixed-size, NUL-terminated CP932 text field of a settings record.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "text/cp932.h"

namespace lw {

// N is the capacity in bytes including the NUL, so the field holds at most N-1 bytes.
template <std::size_t N>
class FixedText {
    static_assert(N >= 2);

public:
    static constexpr std::size_t kCapacity = N;

    FixedText() = default;
    FixedText(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
    FixedText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }

    // Copies up to the first NUL of `text`, cut to N-1 bytes without splitting a
    // double-byte character; the rest of the field is zero-filled.
    void Assign(std::string_view text) {
        text = UpToNul(text);
        std::size_t n = PrefixAtCharBoundary(text, N - 1);
        std::memcpy(bytes_, text.data(), n);
        std::memset(bytes_ + n, 0, N - n);
    }
    void Clear() { std::memset(bytes_, 0, N); }

    const char* c_str() const { return bytes_; }
    // Raw access for in-place byte operations; the last byte always stays NUL.
    char* data() { return bytes_; }
    std::string_view view() const { return {bytes_, size()}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return strnlen(bytes_, N - 1); }
    bool empty() const { return bytes_[0] == '\0'; }

    // Blank: every byte of the text is a space (an empty text is blank too).
    bool IsBlank() const {
        for (char c : view())
            if (c != ' ') return false;
        return true;
    }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

private:
    char bytes_[N] = {};
};

using Text51 = FixedText<51>;
using Path261 = FixedText<261>;

}  // namespace lw
