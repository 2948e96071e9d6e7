#pragma once

#include "jdf/JMFAnswers.h"

#include <string>
#include <vector>

// Device ids of the job database, last row first; empty without a device
// provider.
std::vector<std::wstring> ReadAllDeviceIds();

// The device's JMF URL; empty when its row cannot be read.
std::wstring ReadDeviceURL(const std::wstring& deviceID);

// Appends a Device to the queue: the DeviceID and, when the device's row is
// read, its FriendlyName and JMFURL (when set) and JMFSenderID = senderID.
void AppendQueueDevice(JDF::JDFQueue& queue, const std::wstring& deviceID, const std::wstring& senderID);
