// Printer media for the Media of Resource commands: one medium per JDF
// product id, mirrored in "PrintBridgeMediaData.xml".

#include "MarloMachine.h"

#include "Logger.h"
#include "MarloMachineResources.h"
#include "QvAdapterManager.h"

#include <algorithm>

namespace
{
// The media resources of the container, from the last to the first.
template <typename Take>
void ForEachMediaBackwards(CMarloMachineResources& resources, Take take)
{
    for (auto resource = resources.m_resources.rbegin(); resource != resources.m_resources.rend(); ++resource)
    {
        if ((*resource)->m_resourceName != L"Media")
            continue;
        if (auto* media = dynamic_cast<CMarloMediaRes*>(resource->get()))
            take(*media);
    }
}
} // namespace

// Takes ownership of the container. False means that it had the wrong type, that a medium could
// not be added, or that replaceAll left one on the printer.
bool CMarloMachine::LoadResources(IMachineResources* resources, bool updateExisting, bool replaceAll)
{
    m_logger->Log(5, L"Inside CMarloMachine::LoadResources");
    // Deleted at the end, whatever it holds.
    const std::unique_ptr<IMachineResources> owned(resources);
    auto* container = dynamic_cast<CMarloMachineResources*>(resources);
    if (container == nullptr)
    {
        m_logger->Log(5, L"CMarloMachine::LoadResources : MachineResources is not created");
        return false;
    }
    if (!container->m_resources.empty() && replaceAll)
        updateExisting = false;

    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    bool allAdded = true;
    // Held over the printer calls and file writes below, so a LoadJob that looks up its medium
    // waits until the map is settled.
    std::lock_guard<std::mutex> lock(m_mediaMapMutex);
    if (replaceAll)
    {
        for (auto media = m_mediaMap.begin(); media != m_mediaMap.end();)
        {
            // The map takes over the id that is still on the printer, which may differ from the
            // one it held; 0 means that none is left and the product can be erased.
            media->second = DeleteMediumLocked(*manager, media->first, media->second);
            if (media->second != 0)
            {
                allAdded = false;
                ++media;
            }
            else
                media = m_mediaMap.erase(media);
        }
    }
    // If a product id occurs twice, the last one in the container is added and the earlier one
    // then counts as known.
    ForEachMediaBackwards(*container, [&](const CMarloMediaRes& media) {
        const auto known = m_mediaMap.find(media.m_productId);
        if (known != m_mediaMap.end())
        {
            // One medium per product: a known one is never added again.
            if (updateExisting)
                manager->updateMedia(media, known->second);
            else
                m_logger->Log(5, L"CMarloMachine::LoadResources : the media of product \"%ls\" is on the printer as "
                                 L"%d already",
                              media.m_productId, static_cast<int>(known->second));
            return;
        }
        int16_t mediaId = 0;
        manager->addMedia(media, mediaId);
        // An id below 1 means the medium was not added. The return ends only this medium's turn;
        // the others are still tried.
        if (mediaId < 1)
        {
            allAdded = false;
            return;
        }
        m_mediaMap.emplace(media.m_productId, mediaId);
        SaveDataInMediaFile(mediaId, media.m_productId, false);
    });
    m_logger->Log(5, L"Exiting CQZMachine::LoadResources");
    return allAdded;
}

// Unlike LoadResources, this leaves the container to the caller. A product that is not in the map
// is skipped and does not make the result false.
bool CMarloMachine::DeleteResources(IMachineResources* resources)
{
    m_logger->Log(5, L"Inside CMarloMachine::DeleteResources");
    auto* container = dynamic_cast<CMarloMachineResources*>(resources);
    if (container == nullptr)
    {
        m_logger->Log(5, L"CMarloMachine::DeleteResources : MachineResources is not created");
        return false;
    }
    const std::shared_ptr<CQvAdapterManager> manager = CQvAdapterManager::GetInstance();
    bool allDeleted = true;
    std::lock_guard<std::mutex> lock(m_mediaMapMutex);
    ForEachMediaBackwards(*container, [&](const CMarloMediaRes& media) {
        const auto known = m_mediaMap.find(media.m_productId);
        if (known == m_mediaMap.end())
            return;
        known->second = DeleteMediumLocked(*manager, known->first, known->second);
        if (known->second != 0)
            allDeleted = false;
        else
            m_mediaMap.erase(known);
    });
    return allDeleted;
}

int16_t CMarloMachine::DeleteMediumLocked(CQvAdapterManager& manager, const std::wstring& productId,
                                          int16_t mediaId)
{
    // The file may give back several ids for the product, so all of them are deleted, not just the
    // mapped one.
    std::vector<int16_t> mediaIds = SaveDataInMediaFile(mediaId, productId, true);
    std::sort(mediaIds.begin(), mediaIds.end());
    mediaIds.erase(std::unique(mediaIds.begin(), mediaIds.end()), mediaIds.end());
    mediaIds.erase(std::remove(mediaIds.begin(), mediaIds.end(), mediaId), mediaIds.end());
    // The mapped id goes last, even if the file did not list it. With 7, 4, 7 from the file and 4
    // mapped, the order becomes 7, 4.
    mediaIds.push_back(mediaId);
    int16_t kept = 0;
    for (const int16_t id : mediaIds)
    {
        if (manager.deleteMedia(id))
            continue;
        // The printer may still hold it: its pair stays for a later delete.
        SaveDataInMediaFile(id, productId, false);
        // The last refusal wins: if the printer keeps both 7 and 4, the mapped 4 is returned; if
        // it keeps only 7, the map moves to 7.
        kept = id;
    }
    return kept;
}
