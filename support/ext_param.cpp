#include "support/ext_param.h"
