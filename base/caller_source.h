// Where a run learns whether callers are still on the board: one source per word of
// PELLOW_CALLERS (established connections to the board's ports, a node file, a broker's node
// statuses), each one file in system/ behind this interface, chosen through one table
// (system/caller_sources_posix.h). A source gathers facts; notifier/callers_report.h words them.
// The notifier's thread only, before the screen is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellow {

/// Why a source could not be read, as facts.
struct SourceFault {
  std::string object;   // what was read: a file's path, the kernel's socket table, a broker
  int errno_value = 0;  // the failing call's errno; 0 when `detail` says it all
  std::string detail;   // the library's or the broker's own text, or a fact of the data
};

/// One place callers are on: a port and the connections to it, or a node and its status.
struct CallersAt {
  int place = 0;  // the port, or the node's number (from 1)
  int value = 0;  // the established connections to the port, or the node's status number
};

/// What a source's places are.
enum class CallerPlaces { kPorts, kNodes };

/// What one look at a source found.
struct CallerReading {
  CallerPlaces places = CallerPlaces::kPorts;
  int callers = 0;                   // callers on now; 0 when `fault` is set
  std::vector<CallersAt> at;         // where they are, in the source's order
  std::optional<SourceFault> fault;  // set when the source could not be read
};

class CallerSource {
 public:
  virtual ~CallerSource() = default;
  /// Looks at the source now and returns by `deadline_ns` (the run's monotonic clock). A source
  /// that must first connect does so on its first look, within the same deadline; one that
  /// failed so stays failed.
  virtual CallerReading Read(int64_t deadline_ns) = 0;
};

}  // namespace pellow
