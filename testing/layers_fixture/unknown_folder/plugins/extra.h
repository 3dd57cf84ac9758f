// A folder that has no row in the include check's table of layers: an error, whatever it includes.
#pragma once
