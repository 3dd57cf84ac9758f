// The callers on a board that keeps its nodes' statuses in a node file: node.dab in the board's
// control folder, one record per node (notifier/board_nodes.h says which statuses are a caller
// on). Read afresh at every look. The notifier's thread only.
#pragma once

#include <optional>
#include <string>

#include "base/caller_source.h"

namespace pellow {

class NodeFileCallers : public CallerSource {
 public:
  /// Reads `folder`/node.dab; `own_node` is the node whose log-off started the run, if known.
  NodeFileCallers(const std::string& folder, std::optional<int> own_node);
  CallerReading Read(int64_t deadline_ns) override;

 private:
  std::string path_;
  std::optional<int> own_node_;
};

}  // namespace pellow
