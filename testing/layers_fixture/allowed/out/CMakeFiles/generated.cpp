// A build folder (it holds a CMakeCache.txt) is left out, whatever it includes.
#include "notifier/alert_choice.h"
