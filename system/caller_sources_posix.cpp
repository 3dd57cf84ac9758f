#include "system/caller_sources_posix.h"

#include "system/mqtt_callers_posix.h"
#include "system/sbbs_callers_posix.h"
#include "system/tcp_callers_posix.h"

namespace pellow {
namespace {

using SourceMaker = std::unique_ptr<CallerSource> (*)(const CallerSourceSpec&, std::optional<int>);

constexpr struct {
  CallerSourceKind kind;
  SourceMaker make;
} kCallerSources[] = {
    {CallerSourceKind::kTcp,
     [](const CallerSourceSpec& spec, std::optional<int>) -> std::unique_ptr<CallerSource> {
       return std::make_unique<TcpCallers>(spec.ports);
     }},
    {CallerSourceKind::kSbbs,
     [](const CallerSourceSpec& spec, std::optional<int> own) -> std::unique_ptr<CallerSource> {
       return std::make_unique<NodeFileCallers>(spec.folder, own);
     }},
    {CallerSourceKind::kMqtt,
     [](const CallerSourceSpec& spec, std::optional<int> own) -> std::unique_ptr<CallerSource> {
       return std::make_unique<BrokerCallers>(spec.broker, own);
     }},
};

}  // namespace

std::vector<OpenSource> OpenCallerSources(const CallersSetting& setting,
                                          std::optional<int> own_node) {
  std::vector<OpenSource> sources;
  for (const CallerSourceSpec& spec : setting.sources) {
    for (const auto& entry : kCallerSources) {
      if (entry.kind == spec.kind) sources.push_back({spec.word, entry.make(spec, own_node)});
    }
  }
  return sources;
}

}  // namespace pellow
