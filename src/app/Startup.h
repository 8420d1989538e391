#pragma once

#include <functional>

// The program body: the command-line gate, the application object, then the data
// module, the login window and the main window, each supplied by its own layer.
struct TStartupSteps
{
    std::function<void()> CreateDataModule;
    // True when the login window closed with OK.
    std::function<bool()> RunLogin;
    // True when a main window now exists, so the message loop has something to run.
    std::function<bool()> CreateMainWindow;
    // Frees the login window; runs whether or not the steps before it failed.
    std::function<void()> FreeLogin;
};

// True when "name" stands on the command line after "-", "/" or "\", in any case.
bool FindCmdLineSwitch(int argc, char** argv, const char* name);

// Runs start-up and returns the process's exit code. Without the "DEBUG" or
// "RUZEVO" switch nothing is created or shown and the result is 0.
int RunProgram(int argc, char** argv, const TStartupSteps& steps);

// The application's title until the login window puts the company's software name there.
extern const char* const kProductTitle;
