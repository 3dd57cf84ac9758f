// Which ending a run shows, as the audio window chooses it and the screens and the check show it.
#pragma once

namespace pellow {

/// Which of the three endings a run shows.
enum class AlertChoice { AudioDisabled, ShortAlert, FullAlert };

}  // namespace pellow
