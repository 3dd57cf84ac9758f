// What the sound route's choice (sound/sound_route.h) reads of this machine: the process's
// environment, the files of the client configuration, and where ALSA's configuration leads
// "default". Called on the main thread, before the sound thread starts; ALSA's messages while its
// configuration is read are kept off the screen (system/alsa_messages_posix.h).
#pragma once

#include "sound/sound_route.h"

namespace pellow {

class PosixRouteEnvironment : public RouteEnvironment {
 public:
  std::optional<std::string> Variable(const char* name) const override;
  std::string HomeDirectory() const override;
  std::optional<std::string> FileText(const std::string& path) const override;
  std::vector<std::string> ConfFilesIn(const std::string& folder) const override;
  bool IsSocket(const std::string& path) const override;
  SoundProbe AlsaDefault() const override;
};

/// The run's route, from one reading of this machine.
SoundRoute ChooseRouteHere();

}  // namespace pellow
