// A console file (.hxx) that reaches up into the notifier.
#include "notifier/alert_choice.h"
