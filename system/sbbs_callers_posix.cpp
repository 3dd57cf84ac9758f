/*
 * Each look opens the node file, reads it into memory, parses the statuses and turns them into a
 * reading; a failure comes back as a SourceFault inside that reading.
 */
#include "system/sbbs_callers_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "notifier/board_nodes.h"

namespace pellow {
namespace {

// More nodes than any board runs, at 15 bytes each.
constexpr size_t kLargestNodeFileBytes = 1 << 20;

}  // namespace

NodeFileCallers::NodeFileCallers(const std::string& folder, std::optional<int> own_node)
    : path_(folder + (folder.ends_with('/') ? "" : "/") + "node.dab"), own_node_(own_node) {}

CallerReading NodeFileCallers::Read(int64_t) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {CallerPlaces::kNodes, 0, {}, SourceFault{path_, errno, ""}};
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t length = read(fd, block, sizeof block);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      close(fd);
      return {CallerPlaces::kNodes, 0, {}, SourceFault{path_, error, ""}};
    }
    // The size is checked before the append, so a longer file is cut, not refused, at less than
    // one block past the limit.
    if (length == 0 || bytes.size() >= kLargestNodeFileBytes) break;
    bytes.append(block, static_cast<size_t>(length));
  }
  close(fd);
  const std::map<int, int> statuses = NodeStatusesFromFile(bytes);
  if (statuses.empty()) {
    // Error 0 means that no system call failed; the text gives the reason, as for an empty file.
    return {CallerPlaces::kNodes, 0, {}, SourceFault{path_, 0, "holds no node's record"}};
  }
  return CallersOnNodes(statuses, own_node_);
}

}  // namespace pellow
