#include "elements/xraydata.h"
