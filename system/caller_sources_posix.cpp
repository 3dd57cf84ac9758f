/*
 * Turns the caller sources named in the setting into source objects, matching each one's kind
 * against a table of maker functions.
 */
#include "system/caller_sources_posix.h"

#include "system/mqtt_callers_posix.h"
#include "system/sbbs_callers_posix.h"
#include "system/tcp_callers_posix.h"

namespace pellow {
namespace {

using SourceMaker = std::unique_ptr<CallerSource> (*)(const NamedCallerSource&, std::optional<int>);

// A new kind needs a row here. The makers share one signature, so the TCP maker is given the node
// number too and ignores it: it works from ports alone.
constexpr struct {
  CallerSourceKind kind;
  SourceMaker make;
} kCallerSources[] = {
    {CallerSourceKind::kTcp,
     [](const NamedCallerSource& named, std::optional<int>) -> std::unique_ptr<CallerSource> {
       return std::make_unique<TcpCallers>(named.ports);
     }},
    {CallerSourceKind::kSbbs,
     [](const NamedCallerSource& named, std::optional<int> own) -> std::unique_ptr<CallerSource> {
       return std::make_unique<NodeFileCallers>(named.folder, own);
     }},
    {CallerSourceKind::kMqtt,
     [](const NamedCallerSource& named, std::optional<int> own) -> std::unique_ptr<CallerSource> {
       return std::make_unique<BrokerCallers>(named.broker, own);
     }},
};

}  // namespace

std::vector<OpenSource> OpenCallerSources(const CallersSetting& setting,
                                          std::optional<int> own_node) {
  std::vector<OpenSource> sources;
  for (const NamedCallerSource& named : setting.sources) {
    // A kind without a row adds nothing to the result, so the list can be shorter than the
    // setting's.
    for (const auto& entry : kCallerSources) {
      if (entry.kind == named.kind) sources.push_back({named.word, entry.make(named, own_node)});
    }
  }
  return sources;
}

}  // namespace pellow
