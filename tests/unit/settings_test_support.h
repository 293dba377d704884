// Shared pieces of the settings tests: a private settings directory per test and
// access to the fixture files under tests/data/settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "text/files.h"

namespace lw::testing_support {

inline std::filesystem::path FixturePath(std::string_view kind, std::string_view name) {
    return std::filesystem::path(LW_TEST_DATA_DIR) / "settings" / std::string(kind) / std::string(name);
}

inline std::string FixtureBytes(std::string_view kind, std::string_view name) {
    auto bytes = ReadFileBytes(FixturePath(kind, name));
    EXPECT_TRUE(bytes.has_value()) << "missing fixture " << kind << "/" << name;
    return bytes.value_or(std::string());
}

// A fresh, empty settings directory, removed with everything in it at the end.
class SettingsDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("lw_settings_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path File(std::string_view name) const { return dir_ / std::string(name); }

    void Write(std::string_view name, std::string_view bytes) const {
        ASSERT_TRUE(WriteFileBytes(File(name), bytes)) << name;
    }
    std::string Read(std::string_view name) const { return ReadFileBytes(File(name)).value_or(std::string()); }
    bool Exists(std::string_view name) const { return FileExists(File(name)); }

    // Copies a fixture file into the settings directory under the same name.
    void CopyFixture(std::string_view kind, std::string_view name) const { Write(name, FixtureBytes(kind, name)); }

    std::filesystem::path dir_;
};

}  // namespace lw::testing_support
