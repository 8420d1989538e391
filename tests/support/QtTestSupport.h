#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

// Runs the Qt event loop until cond holds or ms pass; returns cond().
bool WaitFor(const std::function<bool()>& cond, int ms);
// Keeps dispatching events for ms.
void Pump(int ms);

// The debug log of this test program; ClearLog empties it.
std::string LogText();
void ClearLog();
std::size_t CountOf(const std::string& text, const std::string& what);

// One QCoreApplication and a private program folder ($ORVO_HOME, where the debug
// log goes) for the whole test program; register it with AddGlobalTestEnvironment.
::testing::Environment* NewCoreAppEnvironment(const char* programName);
