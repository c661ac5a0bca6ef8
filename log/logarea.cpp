#include "log/logarea.h"
