#pragma once

// The connector's own device id: the DeviceID of a request that names no
// device, and the device under which subscriptions to every job are kept.
inline constexpr const wchar_t* CONNECTOR_DEVICE_ID = L"ZQL DOR Urezizezo";

// The queue entry, job and job part id of a kept subscription to every job.
inline constexpr const wchar_t* GLOBAL_SUBSCRIPTION_ID = L"-1";
