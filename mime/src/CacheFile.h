#pragma once

#include "jdf/Streams.h"

#include <memory>
#include <mutex>
#include <string>

// The process-wide number in cache file names: 0, 1, ..., 60000, then 0
// again. Taking a value is one locked step, so decoders running at the
// same time never get the same one.
class CCacheFileCounter
{
public:
    static constexpr int MAX_VALUE = 60000;

    static CCacheFileCounter& Process();

    int Next();

private:
    std::mutex m_mutex;
    int m_value = 0;
};

// folder (ending in "/") + local time in milliseconds (low 32 bits,
// unsigned) + "_" + counter value + ".pdf".
std::wstring MakeCacheFileName(const std::wstring& folder, CCacheFileCounter& counter);

// A new cache file, created exclusively with mode 0640 and never through a
// symbolic link; writes go straight to the file. Failures throw a
// JDF::Exception.
class CCacheFileOutputStream : public JDF::OutputStream
{
public:
    // Null when a file of that name exists already.
    static std::unique_ptr<CCacheFileOutputStream> Create(const std::wstring& fileName);
    ~CCacheFileOutputStream() override;
    CCacheFileOutputStream(const CCacheFileOutputStream&) = delete;
    CCacheFileOutputStream& operator=(const CCacheFileOutputStream&) = delete;

    void write(const char* buffer, int length) override;
    void close() override;

private:
    CCacheFileOutputStream(const std::wstring& fileName, int descriptor);

    std::wstring m_fileName;
    int m_descriptor;
};
