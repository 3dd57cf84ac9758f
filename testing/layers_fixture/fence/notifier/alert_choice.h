// A notifier header: there, but out of the console's sight.
#pragma once

inline int AlertChoice() { return 2; }
