#pragma once

#include <memory>
#include <string>
#include <string_view>

// One named series of the formula engine: up to kCapacity values in bar order (index 0 is
// the oldest bar). Values past the count stay readable; they are zero until written.
class Tbian
{
public:
    static constexpr int kCapacity = 20000;

    Tbian(std::string_view name, int count);

    void CopyFrom(const Tbian& other);
    void SetValues(const double* values, int count);
    // Binary search for exactly x in the ascending values; -1 when absent.
    int IndexOfValue(double x) const;

    const std::string& Name() const { return m_name; }
    int Count() const { return m_count; }
    // Clamped to 0..kCapacity.
    void SetCount(int count);

    double* Values() { return m_values.get(); }
    const double* Values() const { return m_values.get(); }
    double operator[](int i) const { return m_values[static_cast<std::size_t>(i)]; }
    double& operator[](int i) { return m_values[static_cast<std::size_t>(i)]; }
    // Any index: 0 outside the storage.
    double At(long long i) const { return (i >= 0 && i < kCapacity) ? m_values[static_cast<std::size_t>(i)] : 0.0; }

private:
    std::string m_name;
    int m_count = 0;
    std::unique_ptr<double[]> m_values;
};
