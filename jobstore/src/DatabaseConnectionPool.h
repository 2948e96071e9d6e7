#pragma once

#include "DatabaseConnection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A few connections to the job database, made when first needed, so that
// statements of different threads do not wait for each other. A caller
// leases one connection for a statement or a transaction; when all are
// leased, the next caller waits for one to come back.
class CDatabaseConnectionPool
{
public:
    // A connection of the pool, for its holder alone until the lease ends.
    class CLease
    {
    public:
        CLease() = default;
        CLease(CLease&& other) noexcept : m_pool(other.m_pool), m_connection(other.m_connection)
        {
            other.m_pool = nullptr;
            other.m_connection = nullptr;
        }
        CLease& operator=(CLease&& other) noexcept;
        CLease(const CLease&) = delete;
        CLease& operator=(const CLease&) = delete;
        ~CLease() { Release(); }

        CDatabaseConnection* operator->() const { return m_connection; }
        CDatabaseConnection& operator*() const { return *m_connection; }
        explicit operator bool() const { return m_connection != nullptr; }
        void Release();

    private:
        friend class CDatabaseConnectionPool;
        CLease(CDatabaseConnectionPool* pool, CDatabaseConnection* connection) : m_pool(pool), m_connection(connection) {}

        CDatabaseConnectionPool* m_pool = nullptr;
        CDatabaseConnection* m_connection = nullptr;
    };

    // Up to size connections (at least one) to the host's "jdfdb".
    CDatabaseConnectionPool(const std::string& host, const std::string& user, const std::string& password, int size);
    // One connection that the caller owns.
    explicit CDatabaseConnectionPool(CDatabaseConnection& connection);
    CDatabaseConnectionPool(const CDatabaseConnectionPool&) = delete;
    CDatabaseConnectionPool& operator=(const CDatabaseConnectionPool&) = delete;

    // A free connection, made when none is free and the pool is not full;
    // waits otherwise.
    CLease Acquire();

private:
    void GiveBack(CDatabaseConnection* connection);

    const std::string m_host;
    const std::string m_user;
    const std::string m_password;
    const size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<CDatabaseConnection>> m_owned;
    std::vector<CDatabaseConnection*> m_free;
    size_t m_made = 0;
};
