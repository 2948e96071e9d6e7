/*
 * Lends database connections to one holder at a time. Acquire reuses a free connection, makes one
 * while fewer than m_size exist, or sleeps on m_returned until CLease::Release reaches GiveBack,
 * which frees one and wakes a waiter. m_mutex guards m_free, m_made and m_owned.
 */
#include "DatabaseConnectionPool.h"

#include <algorithm>

CDatabaseConnectionPool::CLease& CDatabaseConnectionPool::CLease::operator=(CLease&& other) noexcept
{
    if (this != &other)
    {
        // Gives back the lease held so far and nulls both members, so the swaps leave other empty.
        Release();
        std::swap(m_pool, other.m_pool);
        std::swap(m_connection, other.m_connection);
    }
    return *this;
}

void CDatabaseConnectionPool::CLease::Release()
{
    if (m_pool && m_connection)
        m_pool->GiveBack(m_connection);
    m_pool = nullptr;
    m_connection = nullptr;
}

CDatabaseConnectionPool::CDatabaseConnectionPool(const std::string& host, const std::string& user,
                                                 const std::string& password, int size)
    : m_host(host), m_user(user), m_password(password), m_size(static_cast<size_t>(std::max(size, 1)))
{
}

CDatabaseConnectionPool::CDatabaseConnectionPool(CDatabaseConnection& connection) : m_size(1)
{
    m_free.push_back(&connection);
    // With m_made equal to m_size, Acquire never makes a second connection; the borrowed one stays
    // out of m_owned, so the pool does not delete it.
    m_made = 1;
}

CDatabaseConnectionPool::CLease CDatabaseConnectionPool::Acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_returned.wait(lock, [this] { return !m_free.empty() || m_made < m_size; });
    if (!m_free.empty())
    {
        CDatabaseConnection* connection = m_free.back();
        m_free.pop_back();
        return CLease(this, connection);
    }
    // Claims the slot before unlocking; otherwise two threads could both see the last one free and
    // exceed m_size.
    ++m_made;
    lock.unlock();
    // Connecting takes time (up to the connect time-out): outside the lock.
    // A connection that could not connect exists all the same and tries
    // again at its first statement.
    auto made = std::make_unique<CDatabaseConnection>(m_host, m_user, m_password);
    CDatabaseConnection* connection = made.get();
    lock.lock();
    m_owned.push_back(std::move(made));
    return CLease(this, connection);
}

void CDatabaseConnectionPool::GiveBack(CDatabaseConnection* connection)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(connection);
    }
    m_returned.notify_one();
}
