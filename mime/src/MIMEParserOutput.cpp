/*
 * Gives each part of a package its output: parts 0 and 1 are collected in memory up to a limit,
 * later ones go to newly named files in the cache folder. One part is open at a time.
 * GetOutputStreamforMimePart opens it, and CloseCurrentOutputStream or AbandonCurrentOutputStream
 * ends it, the latter discarding what was written. ReInit empties the object for another package
 * but leaves the files on disk.
 */
#include "MIMEParserOutput.h"

#include "CacheFile.h"
#include "StringUtils.h"
#include "jdf/Exception.h"

#include <cstdio>

namespace
{
const int FILE_BUFFER_SIZE = 65536;
// A name taken by a file from elsewhere is passed over this often.
const int NAME_ATTEMPTS = 16;

// Collects a text part's bytes up to a limit; past it, records the breach
// and throws.
class CTextPartOutputStream : public JDF::OutputStream
{
public:
    CTextPartOutputStream(std::string& text, size_t limit, bool& tooLarge)
        : m_text(text), m_limit(limit), m_tooLarge(tooLarge)
    {
    }

    using JDF::OutputStream::write;
    void write(const char* buffer, int length) override
    {
        if (length <= 0)
            return;
        // The text starts empty and never passes the limit, so the subtraction cannot wrap. With a
        // limit of 10 and 8 bytes held, 2 more fit and 3 throw.
        if (static_cast<size_t>(length) > m_limit - m_text.size())
        {
            m_tooLarge = true;
            throw JDF::Exception(L"MIME text part larger than " + std::to_wstring(m_limit) + L" bytes");
        }
        m_text.append(buffer, static_cast<size_t>(length));
    }

private:
    std::string& m_text;
    const size_t m_limit;
    bool& m_tooLarge;
};
} // namespace

CMIMEParserOutput::CMIMEParserOutput() : m_message(std::make_unique<JDF::MIMEMessage>())
{
}

CMIMEParserOutput::~CMIMEParserOutput() = default;

void CMIMEParserOutput::SetFileCacheFolder(const wxString& folder)
{
    m_folder = folder.ToStdWstring();
}

JDF::OutputStream* CMIMEParserOutput::GetOutputStreamforMimePart(int partIndex)
{
    // m_file has to be null here, or the loop below would not run and this part would write into
    // the previous part's file.
    ForgetOpenPart();
    if (partIndex > 1)
    {
        std::wstring fileName;
        for (int attempt = 0; attempt < NAME_ATTEMPTS && !m_file; ++attempt)
        {
            fileName = MakeCacheFileName(m_folder, CCacheFileCounter::Process());
            m_file = CCacheFileOutputStream::Create(fileName);
        }
        if (!m_file)
            throw JDF::Exception(L"No free cache file name in " + m_folder);
        // Recorded only once the file exists, so the last name is that of the open file part.
        m_fileNames.push_back(fileName);
        m_stream = std::make_unique<JDF::BufferedOutputStream>(m_file.get(), FILE_BUFFER_SIZE);
    }
    else
    {
        m_text = partIndex == 0 ? &m_jmf : &m_jdf;
        m_text->clear();
        m_stream = std::make_unique<CTextPartOutputStream>(*m_text, m_textPartLimit, m_textPartTooLarge);
    }
    m_partIndex = partIndex;
    return m_stream.get();
}

void CMIMEParserOutput::CloseCurrentOutputStream()
{
    if (!m_stream)
        return;
    // If close throws, m_file stays set, and the abandon that follows still knows there is a file
    // to remove.
    if (m_file)
        m_stream->close();
    ForgetOpenPart();
}

void CMIMEParserOutput::AbandonCurrentOutputStream()
{
    // Read before ForgetOpenPart clears m_file. When no file could be created, the last name
    // belongs to an earlier, finished part and must stay.
    const bool filePart = m_file != nullptr;
    if (m_text)
    {
        m_text->clear();
        m_text->shrink_to_fit();
    }
    ForgetOpenPart();
    if (filePart && !m_fileNames.empty())
    {
        std::remove(StringUtils::UTF8FromUni(m_fileNames.back()).c_str());
        m_fileNames.pop_back();
    }
}

void CMIMEParserOutput::ReInit()
{
    ForgetOpenPart();
    m_textPartLimit = DEFAULT_TEXT_PART_LIMIT;
    m_textPartTooLarge = false;
    // Swapping with a temporary frees the memory, while clear() may keep the capacity.
    std::string().swap(m_jmf);
    std::string().swap(m_jdf);
    m_fileNames.clear();
    m_partIndex = 0;
    // Pointers to the old message die here, so a parser that holds one must be recycled first.
    m_message = std::make_unique<JDF::MIMEMessage>();
}

void CMIMEParserOutput::ForgetOpenPart()
{
    // The buffered stream holds a raw pointer to the file, so it goes first.
    m_stream.reset();
    m_text = nullptr;
    m_file.reset();
}

bool CMIMEParserOutput::GetJMF(std::string& jmf) const
{
    if (m_jmf.empty())
        return false;
    jmf = m_jmf;
    return true;
}

bool CMIMEParserOutput::GetJDF(std::string& jdf) const
{
    if (m_jdf.empty())
        return false;
    jdf = m_jdf;
    return true;
}

bool CMIMEParserOutput::GetFileNames(std::vector<std::wstring>& fileNames) const
{
    if (m_fileNames.empty())
        return false;
    fileNames = m_fileNames;
    return true;
}
