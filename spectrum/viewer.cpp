#include "spectrum/viewer.h"
