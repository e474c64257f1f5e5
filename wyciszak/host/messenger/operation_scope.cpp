#include "wyciszak/host/messenger/operation_scope.h"

OperationWatch gOperationWatch;
