#pragma once

#include <string>

class TPersistentEx;

// Fills an object's published properties from one section of an INI file, each
// from the key of the property's name; a missing key gives 0, false or "".
class TIniSerializer
{
public:
    // Throws std::invalid_argument ("FileName is null", "Section is null",
    // "obj is null") for missing arguments; false when the class publishes nothing.
    // A missing file reads as all keys missing.
    static bool ReadObject(const std::string& fileName, TPersistentEx* obj, const std::string& section);
};
