#pragma once

// Printer resources handed to the machine object: media records made from
// the Media of a JMF Resource command. The machine object reads them back
// from an IMachineResources by a run-time type conversion.

#include "IMachineResources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMarloMachineResource
{
public:
    virtual ~CMarloMachineResource() = default;

    // The JDF element name of the resource ("Media").
    std::wstring m_resourceName;
    std::wstring m_productId;
    std::wstring m_descriptiveName;
};

class CMarloMediaRes : public CMarloMachineResource
{
public:
    // Dimension in inches.
    double m_width = 0;
    double m_height = 0;
    // Microns, as the Media gives it.
    double m_thickness = 0;
    // The job server's media type (Roll 0, anything else 3).
    int32_t m_mediaType = 0;
};

class CMarloMachineResources : public IMachineResources
{
public:
    CMarloMachineResources() = default;
    // Destroys the resources from the last to the first.
    ~CMarloMachineResources() override;
    CMarloMachineResources(const CMarloMachineResources&) = delete;
    CMarloMachineResources& operator=(const CMarloMachineResources&) = delete;

    // A new empty media resource at the end; the container keeps it.
    CMarloMediaRes* CreateMarloMediaResource();

    // In the order they were made.
    std::vector<std::unique_ptr<CMarloMachineResource>> m_resources;
};
