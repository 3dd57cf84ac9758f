// The three endings drawn on the text console once the alert is chosen: the full alert (a
// progress display climbing from 00% to 100% in six stages, two chimes in each gap), the short
// alert (three stages, one chime in each gap) and the audio-disabled screen (three messages, no
// sound). Each write is one step with its break check; the endings draw over the banner screen and
// clear nothing. Called once per run on the notifier's thread.
#pragma once

#include <functional>

#include "base/text_console.h"
#include "notifier/alert_choice.h"
#include "notifier/break_check.h"

namespace pellow {

/// Draws the chosen ending, calling `sound_chime` in each gap between stages (it makes its own
/// break check), and `sound_last_chime` (where given) in its place for the chime the last stage
/// follows. Leaves the console at row 15, column 1. A refusal of the console fails the step
/// with its error (a 40-column screen refuses the first "Complete."); a break check may throw
/// UserBreak or EndRequested.
void ShowEnding(AlertChoice choice, TextConsole& console, BreakCheck& break_check,
                const std::function<void()>& sound_chime,
                const std::function<void()>& sound_last_chime = {});

}  // namespace pellow
