// Scratch folders and file helpers for the tests.
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

Scratch::Scratch() {
    // Named after the running test (or test suite, in a suite's set-up) and the process, so
    // that tests run in parallel by ctest never share a folder.
    const auto* unit = ::testing::UnitTest::GetInstance();
    const auto* info = unit->current_test_info();
    const auto* suite = unit->current_test_suite();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name()
                            : suite ? std::string(suite->name()) : std::string("scratch");
    for (char& c : name)
        if (c == '/') c = '_';
    path_ = std::string(BINARY_DIR) + "/scratch/" + name + "." + std::to_string(getpid());
    fs::remove_all(path_);
    fs::create_directories(path_);
    old_ = fs::current_path().string();
    fs::current_path(path_);
}

Scratch::~Scratch() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int run(const std::string& command) {
    int rc = std::system(command.c_str());
    if (rc == -1) return -1;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}

} // namespace testsupport
