// A test may include testing/ besides what its layer may.
#include "console/screen.h"
#include "testing/fakes.h"
