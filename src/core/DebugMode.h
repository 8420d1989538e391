#pragma once

// True when the program was started with the developer switch; set once at start-up.
extern bool DebugMode;
