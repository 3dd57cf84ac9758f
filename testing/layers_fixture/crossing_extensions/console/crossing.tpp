// A console file (.tpp) that reaches up into the notifier.
#include "notifier/alert_choice.h"
