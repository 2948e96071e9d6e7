#pragma once

#include "jdf/WString.h"

#include <vector>

namespace JDF
{

// A white-space separated list of integers, such as "0 1".
class JDFIntegerList
{
public:
    JDFIntegerList() = default;
    JDFIntegerList(std::vector<int> values) : m_values(std::move(values)) {}
    // Throws a JDFException on text that is not such a list.
    explicit JDFIntegerList(const WString& text);

    const std::vector<int>& GetValues() const { return m_values; }
    WString GetString() const;
    bool operator==(const JDFIntegerList& other) const { return m_values == other.m_values; }

private:
    std::vector<int> m_values;
};

} // namespace JDF
