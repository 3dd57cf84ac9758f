// Includes only what the console may: compiles.
#include "base/vocabulary.h"

int Within() { return Vocabulary(); }
