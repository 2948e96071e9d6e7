#pragma once

#include "ConnectorDevice.h"
#include "TableRecords.h"
#include "jdf/JMFAnswers.h"

#include <optional>
#include <string>
#include <vector>

// Whether the request's device id stands for the connector itself (empty
// or CONNECTOR_DEVICE_ID) rather than one of its devices.
bool IsConnectorItself(const std::wstring& deviceID);

// Device ids of the job database, last row first; empty without a device
// provider, nothing when the table cannot be read.
std::optional<std::vector<std::wstring>> ReadAllDeviceIds();

// The devices, their JMF URLs and names in the table's order, as the device
// provider keeps them in memory; empty without a device provider or when
// the table cannot be read.
std::vector<SDeviceAddress> ReadDeviceAddresses();

// Whether the device has a row: looked up in memory, and in the table when
// memory does not know it (a device added by another program); nothing
// when the table could not be read.
std::optional<bool> IsKnownDevice(const std::wstring& deviceID);

// Appends a Device to the queue: the DeviceID and, when the device has a
// row (looked up as IsKnownDevice does), its FriendlyName and JMFURL (when
// set) and JMFSenderID = senderID.
void AppendQueueDevice(JDF::JDFQueue& queue, const std::wstring& deviceID, const std::wstring& senderID);
