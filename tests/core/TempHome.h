/*
 * Gives each test its own temporary folder and points ORVO_HOME at it for the object's lifetime.
 * The destructor clears the variable and deletes the folder together with everything written into
 * it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// A fresh folder that plays the program folder for one test.
class TempHome
{
public:
    TempHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
        ::setenv("ORVO_HOME", m_path.c_str(), 1);
    }
    ~TempHome()
    {
        ::unsetenv("ORVO_HOME");
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
