// A console file (.cc) that reaches up into the notifier.
#include "notifier/alert_choice.h"
