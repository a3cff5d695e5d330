// Scratch folders for tests that write files, and small file helpers.
#pragma once

#include <string>

namespace testsupport {

// A fresh empty folder under the build tree, named after the running test and the process;
// the process's working directory is moved into it while the object lives, and the folder is
// removed with it.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string old_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// Runs a shell command in the current folder; returns its exit status.
int run(const std::string& command);

} // namespace testsupport
