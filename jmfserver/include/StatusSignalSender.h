#pragma once

#include "JMFSender.h"

#include <string>

// Posts status signals to a subscriber's URL; GetResponse gives the answer
// of the last successful Send. Inline, so every library that makes one
// compiles it in.
class CStatusSignalSender : public CJMFSender
{
public:
    CStatusSignalSender(const std::wstring& deviceId, const std::wstring& senderId, const std::wstring& url)
        : CJMFSender(deviceId, senderId, url)
    {
    }
    ~CStatusSignalSender() override = default;

    using CJMFSender::GetResponse;
};
