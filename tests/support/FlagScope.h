#pragma once

// Sets a process-wide switch (DebugMode, ClientDebug) for one scope and restores
// it on the way out, also when a failed assertion leaves the test early.
class TFlagScope
{
public:
    TFlagScope(bool& flag, bool value)
        : m_flag(flag),
          m_saved(flag)
    {
        m_flag = value;
    }
    ~TFlagScope() { m_flag = m_saved; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};
