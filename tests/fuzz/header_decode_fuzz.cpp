// Header decoding of arbitrary server bytes: a header line through DecodeHeaderText, and a
// whole TOP reply through the engine's field extraction (folded lines, encoded words).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/charsets.h"
#include "engine/header_decode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"

namespace {

std::unique_ptr<lw::test::EngineRig> rig;

// Decoding never grows a text by more than half (four Base64 characters give three bytes, a
// bare LF becomes CR LF): twice its size is a bound no input may break.
void CheckBounded(std::string_view out, std::string_view in, const char* what) {
    if (out.size() > 2 * in.size()) lw::fuzz::Fail(what, out, in);
}

// ASCII without an encoded word's opening or a folded line end: nothing there to decode.
bool IsPlainAscii(std::string_view text) {
    if (text.find("=?") != std::string_view::npos || text.find("\r\n") != std::string_view::npos) return false;
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig = std::make_unique<lw::test::EngineRig>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    const std::string decoded = lw::DecodeHeaderText(in);
    CheckBounded(decoded, in, "DecodeHeaderText grew the text more than twice");
    if (IsPlainAscii(in)) lw::fuzz::CheckEqual(decoded, in, "plain text did not come through byte for byte");
    // Whole CP932 characters only: a lone lead byte would swallow whatever text follows it.
    lw::fuzz::CheckEqual(lw::CompleteCp932(decoded), decoded, "the decoded text is not whole CP932 characters");

    CheckBounded(lw::DecodeEncodedWord(in), in, "DecodeEncodedWord grew the text more than twice");
    CheckBounded(lw::JisToShiftJis(in), in, "JisToShiftJis grew the text more than twice");

    // As a TOP reply: the fields the engine takes from a header.
    for (std::string_view key : {"\nSUBJECT:", "\nFROM:"}) {
        const std::string field = rig->engine->GetHeaderField(in, key);
        CheckBounded(field, in, "a header field grew more than twice its reply");
    }
    return 0;
}
