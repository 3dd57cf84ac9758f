// Only tests may include testing/.
#include "testing/fakes.h"
