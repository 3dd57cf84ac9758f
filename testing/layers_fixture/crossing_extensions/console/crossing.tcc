// A console file (.tcc) that reaches up into the notifier.
#include "notifier/alert_choice.h"
