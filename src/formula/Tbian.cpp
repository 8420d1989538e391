/*
 * Implements the named series: the constructor zero-fills a fixed buffer of kCapacity doubles,
 * SetCount clamps the live count, copies move only the counted values, and IndexOfValue
 * binary-searches them.
 */
#include "formula/Tbian.h"

#include <algorithm>
#include <cstring>

Tbian::Tbian(std::string_view name, int count)
    : m_name(name),
      m_values(new double[kCapacity]())
{
    SetCount(count);
}

void Tbian::SetCount(int count)
{
    // For example, a count of -5 becomes 0 and 25000 becomes 20000, so the memcpy calls below
    // never run past the buffer.
    m_count = std::clamp(count, 0, kCapacity);
}

void Tbian::CopyFrom(const Tbian& other)
{
    if (&other == this)
        return;
    m_name = other.m_name;
    m_count = other.m_count;
    std::memcpy(m_values.get(), other.m_values.get(), sizeof(double) * static_cast<std::size_t>(m_count));
}

void Tbian::SetValues(const double* values, int count)
{
    SetCount(count);
    if (m_count > 0)
        std::memcpy(m_values.get(), values, sizeof(double) * static_cast<std::size_t>(m_count));
}

int Tbian::IndexOfValue(double x) const
{
    int lo = 0;
    int hi = m_count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const double v = m_values[static_cast<std::size_t>(mid)];
        if (v == x)
            return mid;
        if (v < x)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}
