/*
 * Defines the shared operation watch whose hooks startGuard fills in.
 */
#include "host/operation_scope.h"

OperationWatch gOperationWatch;
