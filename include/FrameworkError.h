#pragma once

#include <cstdint>

// The result code of a framework call: 0 success, any other value a
// failure; -1 when nothing set it. Callers test it with "!= 0".
class CFrameworkError
{
public:
    CFrameworkError() = default;
    explicit CFrameworkError(int32_t code) : m_code(code) {}
    ~CFrameworkError() {}

    bool operator!=(int32_t code) const { return m_code != code; }

private:
    int32_t m_code = -1;
};
