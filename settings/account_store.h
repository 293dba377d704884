// Reading and writing the accounts and their target addresses: ServerInfo.ini and
// MailInfo.ini in the settings directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "settings/records.h"

namespace lw {

inline constexpr const char* kServerInfoFile = "ServerInfo.ini";
inline constexpr const char* kMailInfoFile = "MailInfo.ini";

// XORs `length` bytes of `text` in place with `key`; applying it twice restores
// the text. Account passwords are stored XORed with 0xFF.
void XorBytes(char* text, std::size_t length, unsigned char key);
inline constexpr unsigned char kPasswordXor = 0xFF;
// Whether the password loads back unchanged once saved: its scrambled form must fit on
// one INI line, which the bytes 0xF2, 0xF5 and 0xFF (CR, LF and NUL once scrambled; the
// first two are trail bytes of kanji such as "允" and "員") do not.
bool AccountPasswordStorable(std::string_view password);

// Fills a freshly constructed store from the two files. 0 when ServerInfo.ini gave
// an account count (even 0); 1 when it did not, and then SvrCount is 0.
int LoadAccounts(const std::filesystem::path& dir, AccountStore& store);

// Rewrites both files from the store; with no accounts MailInfo.ini is left absent.
// True when both were written.
bool SaveAccounts(const std::filesystem::path& dir, const AccountStore& store);

}  // namespace lw
