#include "support/items.h"
