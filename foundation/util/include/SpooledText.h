#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Text written in pieces and read back in pieces, of any length with
// bounded memory: held in memory up to a limit, beyond it in a temporary
// file of its own that has no name in any folder (it goes with the object,
// also when the process ends otherwise). A failed write leaves the text
// failed until Clear.
class CSpooledText
{
public:
    static constexpr size_t MEMORY_LIMIT = 256 * 1024;
    // Pieces handed out by ReadPieces are at most this long.
    static constexpr size_t READ_PIECE = 64 * 1024;

    // folder: where the file goes, the system's temporary folder when empty.
    explicit CSpooledText(std::string folder = std::string(), size_t memoryLimit = MEMORY_LIMIT);
    ~CSpooledText();
    CSpooledText(const CSpooledText&) = delete;
    CSpooledText& operator=(const CSpooledText&) = delete;

    // False when the file could not be made or written.
    bool Append(std::string_view piece);
    uint64_t Size() const { return m_size; }
    bool IsFailed() const { return m_failed; }
    // Whether the text went to a file.
    bool IsSpooled() const { return m_fd >= 0; }
    // Up to length bytes from offset into piece (fewer only at the end);
    // false when they could not be read.
    bool ReadAt(uint64_t offset, size_t length, std::string& piece) const;
    // Hands the text on in order, in pieces of at most READ_PIECE bytes;
    // false when a piece could not be read or write refused it.
    bool ReadPieces(const std::function<bool(std::string_view)>& write) const;
    // The whole text in memory (for short texts).
    std::string ToString() const;
    // Empty again, the file gone.
    void Clear();

private:
    bool MoveToFile();

    std::string m_folder;
    size_t m_memoryLimit;
    std::string m_memory;
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_failed = false;
};
