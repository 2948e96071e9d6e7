#include "SlowRequestShare.h"

#include "Logger.h"

#include <algorithm>

CSlowRequestShare::CSlowRequestShare(int places) : m_nPlaces(std::max(places, 1)), m_logger(Logger::Initialise())
{
}

bool CSlowRequestShare::TryTake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nTaken < m_nPlaces)
    {
        ++m_nTaken;
        return true;
    }
    if (!m_bFullLogged)
    {
        m_bFullLogged = true;
        m_logger->Log(1, L"%d slow requests hold their share of the connection threads: further slow peers are "
                         L"closed until places are free",
                      m_nTaken);
    }
    return false;
}

void CSlowRequestShare::Give()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nTaken > 0)
        --m_nTaken;
    if (m_nTaken <= m_nPlaces / 2)
        m_bFullLogged = false;
}
