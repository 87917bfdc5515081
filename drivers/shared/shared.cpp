#include "drivers/shared/shared.h"
