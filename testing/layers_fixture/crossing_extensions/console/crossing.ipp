// A console file (.ipp) that reaches up into the notifier.
#include "notifier/alert_choice.h"
