/*
 * Holds the developer-switch flag; false until start-up sets it.
 */
#include "DebugMode.h"

bool DebugMode = false;
