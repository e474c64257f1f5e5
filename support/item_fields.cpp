#include "support/item_fields.h"
