// Looks at the board's caller sources written by hand, for the tests of their wording
// (notifier/callers_report.h, check/callers_check.h): callers on ports, callers on nodes, and a
// source that could not be read.
#pragma once

#include <vector>

#include "notifier/callers_gate.h"

namespace pellow::testing {

/// `word` found the connections `at` (port, count) on its ports.
inline SourceLook Ports(const char* word, std::vector<CallersAt> at) {
  CallerReading reading;
  for (const CallersAt& place : at) reading.callers += place.value;
  reading.at = at;
  return {word, reading};
}

/// `word` found a caller on each node of `at` (node, status).
inline SourceLook Nodes(const char* word, std::vector<CallersAt> at) {
  return {word, {CallerPlaces::kNodes, static_cast<int>(at.size()), at, {}}};
}

/// `word` could not be read, for `fault`.
inline SourceLook Unread(const char* word, SourceFault fault) {
  return {word, {CallerPlaces::kNodes, 0, {}, fault}};
}

}  // namespace pellow::testing
