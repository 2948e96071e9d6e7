#include "MIMEParserOutput.h"

#include "CacheFile.h"
#include "StringUtils.h"

#include <cstdio>

namespace
{
const int FILE_BUFFER_SIZE = 65536;
// A name taken by a file from elsewhere is passed over this often.
const int NAME_ATTEMPTS = 16;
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
        m_fileNames.push_back(fileName);
        m_stream = std::make_unique<JDF::BufferedOutputStream>(m_file.get(), FILE_BUFFER_SIZE);
    }
    else
    {
        auto memory = std::make_unique<JDF::ByteArrayOutputStream>();
        m_memory = memory.get();
        m_stream = std::move(memory);
    }
    m_partIndex = partIndex;
    return m_stream.get();
}

void CMIMEParserOutput::CloseCurrentOutputStream()
{
    if (!m_stream)
        return;
    if (m_file)
        m_stream->close();
    else if (m_partIndex == 0)
        m_jmf = JDF::WString(m_memory->toByteArray());
    else
        m_jdf = JDF::WString(m_memory->toByteArray());
    ForgetOpenPart();
}

void CMIMEParserOutput::AbandonCurrentOutputStream()
{
    const bool filePart = m_file != nullptr;
    ForgetOpenPart();
    if (filePart && !m_fileNames.empty())
    {
        std::remove(StringUtils::UTF8FromUni(m_fileNames.back()).c_str());
        m_fileNames.pop_back();
    }
}

void CMIMEParserOutput::ForgetOpenPart()
{
    m_stream.reset();
    m_memory = nullptr;
    m_file.reset();
}

bool CMIMEParserOutput::GetJMF(JDF::WString& jmf) const
{
    if (m_jmf.empty())
        return false;
    jmf = m_jmf;
    return true;
}

bool CMIMEParserOutput::GetJDF(JDF::WString& jdf) const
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
