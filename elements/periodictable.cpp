#include "elements/periodictable.h"
