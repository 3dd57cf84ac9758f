// Standard input, output and error as the run finds them. A stream the caller closed stays a
// closed one for the whole run: its number is held by /dev/null opened for reading only, so that
// no descriptor the run opens later (the signals' wake-up pipe, the terminal, the sound device's
// files) can take that number and receive what was meant for the closed stream. Writing there
// still fails, and reading gives the end of the file, as with the stream closed.
// Called once, first thing on the main thread, before anything else is opened.
#pragma once

namespace pellow {

/// Holds the numbers of whichever of descriptors 0, 1 and 2 are closed.
void HoldClosedStandardStreams();

}  // namespace pellow
