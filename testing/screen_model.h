// The screen the notifier's tests draw on: the console's own cell model, so that a test of the
// screens asserts the very cells, characters and attributes a terminal would be sent. Tests of
// the notifier reach the console only through this file, never from notifier/ itself.
#pragma once

#include "console/cell_screen.h"
