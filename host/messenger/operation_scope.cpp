/*
 * Defines the process-wide operation watch, whose hooks startGuard fills in.
 */
#include "host/messenger/operation_scope.h"

OperationWatch gOperationWatch;
