#pragma once

#include <string>

// The folder where a program keeps the files it writes beside itself (user.cfg, the
// debug log, Chart.ind, templates, the practice server's data).
//
// A program run from its build folder uses its own folder. An installed one
// (<prefix>/bin with <prefix>/share/orvo beside it), or one whose folder it may not
// write, uses the user's data folder under the XDG rules: $XDG_DATA_HOME/orvo, by
// default ~/.local/share/orvo. That folder is created on first use and given every
// shipped data file it lacks; files already there are the user's and stay as they are,
// except the language files (*.lng), which follow the shipped ones.
struct TProgramFolderPlaces
{
    std::string ExeDir;      // the executable's folder
    std::string XdgDataHome; // $XDG_DATA_HOME; ignored unless absolute
    std::string UserHome;    // $HOME
};

// <prefix>/share/orvo for a program in <prefix>/bin when that folder exists, else "".
std::string SharedDataFolder(const std::string& exeDir);

// $XDG_DATA_HOME/orvo or <home>/.local/share/orvo; "" when neither is known.
std::string UserDataFolder(const TProgramFolderPlaces& places);

// Decides the folder and, when it is the user's data folder, creates and seeds it.
std::string ResolveProgramFolder(const TProgramFolderPlaces& places);
