// A folder that has no row in the include check's rows of layers: an error, whatever it includes.
#pragma once
