/*
 * Ties a uniquely named temporary directory to an object's lifetime, optionally making it the
 * process-wide working directory, and reads or writes whole files as unconverted bytes.
 */
#include "testing/scratch_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace pellow::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellow-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern names the real folder only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

CurrentScratchFolder::CurrentScratchFolder() : saved_fd_(open(".", O_RDONLY | O_DIRECTORY)) {
  if (saved_fd_ < 0 || chdir(path().c_str()) != 0) {
    throw std::runtime_error("the scratch folder cannot be made current");
  }
}

CurrentScratchFolder::~CurrentScratchFolder() {
  // Back where the test began before the folder goes: a test may have left it unreadable.
  [[maybe_unused]] const int ignored = fchdir(saved_fd_);
  close(saved_fd_);
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes as the statement ends, so the bytes are flushed before returning.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // With nothing to read this sets failbit on content, yet str() still returns an empty string.
  content << file.rdbuf();
  return content.str();
}

}  // namespace pellow::testing
