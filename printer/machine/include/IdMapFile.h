#pragma once

// The machine object's id-map files: queue entry ids with printer job ids
// in "PrintBridgeData.xml", media product ids with printer media ids in
// "PrintBridgeMediaData.xml", each as two parallel arrays of an XML ticket
// file in the working folder. Each change reads and writes the whole file.
// One thread uses an object at a time.

#include <memory>
#include <string>
#include <vector>

class Logger;
class STICKET_MODIFY;

// A pair added to or removed from an id-map file.
struct SIdPairChange
{
    std::string text;
    int id;
    bool remove;
};

// A file's two arrays; a file whose arrays differ in length (edited by hand
// or cut short) is paired up to the shorter one.
struct SIdPairs
{
    std::vector<std::string> texts;
    std::vector<int> ids;

    size_t Count() const { return texts.size() < ids.size() ? texts.size() : ids.size(); }
};

class CIdMapFile
{
public:
    // The job map of a folder: a removal takes the pair of the queue entry
    // id and the printer job id.
    static std::unique_ptr<CIdMapFile> JobMap(const std::wstring& folder, Logger* logger);
    // The media map of a folder: a removal takes every pair of the product.
    static std::unique_ptr<CIdMapFile> MediaMap(const std::wstring& folder, Logger* logger);

    // Makes the changes that an earlier write could not, then this one, and
    // writes the file; the ids of the pairs this change removed are added
    // to removedIds. False when the file could not be opened or written:
    // every change stays for the next write. A pair added again is not
    // appended when the file holds it. operation names the caller in log
    // lines.
    bool Save(const SIdPairChange& change, const wchar_t* operation, std::vector<int>* removedIds = nullptr);
    // The file's pairs; none when it could not be read.
    SIdPairs ReadAll(const wchar_t* operation) const;

private:
    CIdMapFile(std::wstring path, const char* textKey, const char* idKey, bool matchId, Logger* logger);
    SIdPairs ReadPairs(const STICKET_MODIFY& ticket) const;
    void ApplyChange(const STICKET_MODIFY& ticket, const SIdPairChange& change, bool madeAgain,
                     std::vector<int>* removedIds) const;

    const std::wstring m_path;
    const char* const m_textKey;
    const char* const m_idKey;
    const bool m_matchId;
    Logger* const m_logger;
    // Changes whose write failed, made again by the next write.
    std::vector<SIdPairChange> m_unsaved;
};
