// A console file (.hh) that reaches up into the notifier.
#include "notifier/alert_choice.h"
