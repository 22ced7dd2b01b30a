#pragma once

// What the file tests share: a folder of each test's own, and a file's bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zelvor::collect_testing {

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A new, empty folder named for the running test, removed when the fixture ends.
class FolderTest : public ::testing::Test {
  protected:
    explicit FolderTest(const std::string& kind)
        : dir_(std::filesystem::temp_directory_path() /
               ("zelvor-" + kind + "-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~FolderTest() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

}  // namespace zelvor::collect_testing
