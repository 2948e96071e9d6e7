#pragma once

#include <mutex>

class Logger;

// The connection threads that slow requests may hold at once, so that
// peers trickling their requests cannot take the threads prompt requests
// need.
class CSlowRequestShare
{
public:
    // At least one place.
    explicit CSlowRequestShare(int places);

    // A place for one more slow request; false when all are taken (the
    // first refusal after places were free is logged at level 1).
    bool TryTake();
    void Give();

private:
    int m_nPlaces;
    int m_nTaken = 0;
    // A refusal was logged; cleared once half the places are free again.
    bool m_bFullLogged = false;
    std::mutex m_mutex;
    Logger* m_logger;
};
