// The configuration file on Linux: pellow.cfg in the directory that is current when the program
// runs. A board moved from a system that ignores letter case may have it as PELLOW.CFG, so when the
// exact name is absent, the name that matches it ignoring case is taken (the first in byte order
// if several do). Only a regular file is read: a directory, FIFO, device or socket under that name
// is refused before anything is read from it, so the open never blocks and no read is endless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/system_services.h"

namespace pellow {

/// The name looked up in the current directory.
inline constexpr char kConfigFileName[] = "pellow.cfg";

/// What the last open found under the name, for the check to report.
struct FoundConfigFile {
  std::string name;       // as found ("PELLOW.CFG" where only that spelling exists); "" for none
  bool examined = false;  // the open got as far as the file's type and size
  bool regular = false;
  bool directory = false;
  uint64_t size_bytes = 0;
  ConfigOpenCause cause = ConfigOpenCause::kUnknown;  // why the open failed, where it did
  std::string link_target;                            // where a dangling link leads
};

/// Every name in the current directory that is pellow.cfg in some letter case, in byte order;
/// none where the directory cannot be listed. For the check, which names those a run passes by.
std::vector<std::string> ConfigFileSpellingsHere();

/// Opens pellow.cfg of the current directory, read-only and close-on-exec.
class PosixConfigFileOpener : public ConfigFileOpener {
 public:
  std::unique_ptr<ByteSource> OpenConfigFile() override;

  /// What the last OpenConfigFile found, whether or not it failed.
  const FoundConfigFile& found() const { return found_; }
  ConfigOpenFacts OpenFacts() const override;

 private:
  FoundConfigFile found_;
};

}  // namespace pellow
