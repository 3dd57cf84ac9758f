// A console file (.cxx) that reaches up into the notifier.
#include "notifier/alert_choice.h"
