#include "support/thread_wait.h"
