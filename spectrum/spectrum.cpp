#include "spectrum/spectrum.h"
