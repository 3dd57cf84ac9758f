// A console file (.inl) that reaches up into the notifier.
#include "notifier/alert_choice.h"
