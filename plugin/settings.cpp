#include "plugin/settings.h"

// Placeholders until the settings land: they answer as the host expects and send nothing.
uint32_t defineColumns() { return 1; }

uint32_t buildInterface() { return 1; }
