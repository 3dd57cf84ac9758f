// The node statuses of a multi-node board, as its node file and its broker give them, and who of
// them counts as a caller still on. A node's status number: 0 waiting for a call, 1 a caller at
// the logon prompt, 2 a new user applying, 3 in use, 4 in use quietly, 5 offline, 6 networking,
// 7 to 9 the board's own events, 10 a caller logging out. A caller is on in 1 to 4 and 10; but
// the node whose log-off hook started this run (SBBSNNUM) is still logging out while the hook
// runs, and that caller is the one leaving. Portable; tested on records written by hand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "base/caller_source.h"

namespace pellow {

/// The length of one node's record in node.dab, the status byte first.
inline constexpr size_t kNodeRecordBytes = 15;
/// A node whose caller is logging out.
inline constexpr int kNodeLoggingOut = 10;

/// Whether a node in `status` has a caller on.
bool NodeHasCaller(int status);

/// The status of each node in the bytes of node.dab, by node number (from 1); a partial record
/// at the end (the file being grown) is left out.
std::map<int, int> NodeStatusesFromFile(std::string_view bytes);

/// The status number a broker's node status message starts with (tab-separated fields);
/// nullopt when it starts with no number.
std::optional<int> NodeStatusFromMessage(std::string_view payload);

/// The node number in a topic `<root>/node/<N>/status`; nullopt for any other topic.
std::optional<int> NodeOfStatusTopic(std::string_view root, std::string_view topic);

/// The callers on `statuses`, and where: every node with a caller, but `own_node` while it is
/// logging out.
CallerReading CallersOnNodes(const std::map<int, int>& statuses, std::optional<int> own_node);

/// The run's own node from SBBSNNUM (null when unset); nullopt unless it is a node number.
std::optional<int> OwnNodeFrom(const char* text);

}  // namespace pellow
