// The id-map files (IdMapFile.h), written in pairs and read back at
// construction. Each change reads and writes a whole file, with memory that
// grows with its pairs (every printer job the printer still holds): the
// files are read and written on the machine's file thread only, one access
// at a time.

#include "MarloMachine.h"

#include "IdMapFile.h"
#include "Logger.h"
#include "SerialCalls.h"
#include "StringUtils.h"

#include <vector>

namespace
{
// Calls take(text, id) for every pair of the file from the last to the
// first; the file is read on the file thread.
template <typename Take>
void ReadPairsBackwards(CSerialCalls& fileCalls, const CIdMapFile& map, const wchar_t* operation, Take take)
{
    SIdPairs pairs;
    fileCalls.Run([&] {
        pairs = map.ReadAll(operation);
        return true;
    });
    for (size_t i = pairs.Count(); i-- > 0;)
        take(pairs.texts[i], pairs.ids[i]);
}
} // namespace

void CMarloMachine::SaveDataInAdapterFile(int16_t deviceJobId, const std::wstring& queueEntryId, bool remove)
{
    m_logger->Log(5, L"Inside CMarloMachine::SaveDataInAdapterFile");
    const SIdPairChange change{StringUtils::stringFromwstring(queueEntryId), deviceJobId, remove};
    if (m_fileCalls->Run([&] { return m_jobMapFile->Save(change, L"SaveDataInAdapterFile"); }) && !remove)
        m_logger->Log(5, L"Entry added: Marlo job id = %d, QEntryId = %s", deviceJobId, change.text);
    m_logger->Log(5, L"Exiting CMarloMachine::SaveDataInAdapterFile");
}

void CMarloMachine::FillDataInMap()
{
    m_logger->Log(5, L"Inside CMarloMachine::FillDataInMap");
    // The first insertion wins: the entry nearest the end of the file.
    ReadPairsBackwards(*m_fileCalls, *m_jobMapFile, L"FillDataInMap", [this](const std::string& entry, int id) {
        const std::wstring queueEntryId = StringUtils::wstringFromstring(entry);
        const auto deviceJobId = static_cast<int16_t>(id);
        std::lock_guard<std::mutex> lock(m_jobMapMutex);
        if (m_jobMap.emplace(deviceJobId, SMappedJob{queueEntryId, false}).second)
            m_book->Add(deviceJobId, queueEntryId);
    });
    m_logger->Log(5, L"Exiting CMarloMachine::FillDataInMap");
}

std::vector<int16_t> CMarloMachine::SaveDataInMediaFile(int16_t mediaId, const std::wstring& productId, bool remove)
{
    m_logger->Log(5, L"Inside CMarloMachine::SaveDataInMediaFile");
    // UTF-8, so that every product id reads back as it was.
    const SIdPairChange change{StringUtils::UTF8FromUni(productId), mediaId, remove};
    std::vector<int> removed;
    m_fileCalls->Run([&] { return m_mediaMapFile->Save(change, L"SaveDataInMediaFile", &removed); });
    m_logger->Log(5, L"Exiting CMarloMachine::SaveDataInMediaFile");
    return std::vector<int16_t>(removed.begin(), removed.end());
}

void CMarloMachine::FillDataInMediaMap()
{
    m_logger->Log(5, L"Inside CMarloMachine::FillDataInMediaMap");
    ReadPairsBackwards(*m_fileCalls, *m_mediaMapFile, L"FillDataInMediaMap", [this](const std::string& product, int id) {
        std::lock_guard<std::mutex> lock(m_mediaMapMutex);
        m_mediaMap.emplace(StringUtils::UniFromUTF8(product), static_cast<int16_t>(id));
    });
    m_logger->Log(5, L"Exiting CMarloMachine::FillDataInMediaMap");
}
