// Reading and writing the options, the registered applications and the column
// widths: Config.ini in the settings directory.
#pragma once

#include <filesystem>

#include "settings/records.h"

namespace lw {

inline constexpr const char* kConfigFile = "Config.ini";
// The version stamp written as "VerInfo" (the program's version text).
inline constexpr const char* kVersionStamp = "Larkwhistler224";

// Valid ranges; values outside them in a file are clamped on loading.
inline constexpr int kMinTiming = 1, kMaxTiming = 30;           // CfgTiming, minutes
inline constexpr int kMinCloseTime = 30, kMaxCloseTime = 999;   // CfgCloseTime, seconds
inline constexpr int kMinTimeout = 30, kMaxTimeout = 999;       // CfgTimeout, seconds

// Fills the stored options from Config.ini. 0 when the file has at least one
// section; 1 when it is missing or has none, and then nothing is changed.
int LoadOptions(const std::filesystem::path& dir, CheckOptions& options);

// Rewrites Config.ini from the stored options. True when it was written.
bool SaveOptions(const std::filesystem::path& dir, const CheckOptions& options);

// Brings the timing values into their ranges and MBAppIndex to -1 when it names
// no application slot; every loader applies it.
void ClampOptionRanges(CheckOptions& options);

}  // namespace lw
