// Scratch folders for the tests that meet the file system: a fresh folder of the test's own under
// the system's temporary directory, removed with everything in it when the test is done, and one
// that is also the current directory for as long as it lives (pellow reads pellow.cfg from the
// current directory). Nothing a test writes is left behind.
#pragma once

#include <string>

namespace pellow::testing {

/// A folder for one test's files, removed with everything in it on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// The folder's own path.
  const std::string& path() const { return path_; }
  /// The path of the file `name` in the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A scratch folder that is the current directory while it lives; the directory that was current
/// before is current again on destruction (even when the test moved elsewhere).
class CurrentScratchFolder : public ScratchFolder {
 public:
  CurrentScratchFolder();
  ~CurrentScratchFolder();

 private:
  int saved_fd_;
};

/// Writes `bytes` to the file at `path`, replacing what was there.
void WriteWholeFile(const std::string& path, const std::string& bytes);
/// The whole content of the file at `path` (empty when there is none).
std::string ReadWholeFile(const std::string& path);

}  // namespace pellow::testing
