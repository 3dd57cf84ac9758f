// main.cpp may include every layer.
#include "base/vocabulary.h"
#include "console/screen.h"
#include "system/terminal.h"
