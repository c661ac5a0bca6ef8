#include "plot/chcoord.h"
