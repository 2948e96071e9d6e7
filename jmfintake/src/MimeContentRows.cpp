/*
 * Turns the content parts of a MIME package into CONTENT records that pair each part's reference
 * and file name with its cache file. MimeContentRecords walks the parts and asks
 * ContentReferenceOfPart for the names; the two are tied together by the part number, from which
 * the cache file's index is also derived.
 */
#include "MimeContentRows.h"

#include "Logger.h"

namespace
{
constexpr int CACHE_STATE_CACHED = 1;
// Parts 0 and 1 are not content, and cachedFiles has no entry for them: its index 0 belongs to
// part 2.
constexpr int FIRST_CONTENT_PART = 2;

bool IsMimeSeparator(wchar_t c)
{
    return std::wstring(L"()<>@,;:\\\"/?=").find(c) != std::wstring::npos;
}

// The parameter value that starts at from: a quoted string without its
// quotes and with its backslash escapes resolved, or the text up to the
// next ";".
std::wstring ParameterValue(const std::wstring& params, size_t from)
{
    // from may equal the length of params, which gives an empty value; a larger one would make
    // substr throw.
    if (from >= params.size() || params[from] != L'"')
    {
        const size_t end = params.find(L';', from);
        return params.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
    }
    std::wstring value;
    // A missing closing quote ends the value at the end of the text.
    for (size_t i = from + 1; i < params.size() && params[i] != L'"'; ++i)
    {
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // value. A backslash at the very end has nothing to escape and is kept.
        if (params[i] == L'\\' && i + 1 < params.size())
            ++i;
        value += params[i];
    }
    return value;
}
} // namespace

void ContentReferenceOfPart(JDF::MIMEBasicPart* part, JDF::WString& contentID, JDF::WString& fileName, int index)
{
    std::wstring reference = L"cid:";
    std::wstring id = part->getContentID();
    // An id in angle brackets loses them: part3 in brackets becomes cid:part3. Brackets with
    // nothing between them leave an empty id, so the part number is used, as in cid:3.
    if (id.size() >= 2 && IsMimeSeparator(id.front()) && IsMimeSeparator(id.back()))
        id = id.substr(1, id.size() - 2);
    reference += id.empty() ? std::to_wstring(index) : id;
    contentID = reference;

    const std::wstring params = part->getContentDispParams();
    const std::wstring key = L"filename=";
    const size_t start = params.find(key);
    if (start != std::wstring::npos)
    {
        fileName = ParameterValue(params, start + key.size());
        return;
    }
    // For part 2 without Content-ID and file name this gives cid:2.pdf.
    const wchar_t* extension = index == 0 ? L".jmf" : index == 1 ? L".jdf" : L".pdf";
    fileName = reference + extension;
}

bool MimeContentRecords(JDF::MIMEMultiPart& body, const std::vector<std::wstring>& cachedFiles,
                        std::vector<ContentTableRecord>& records, std::wstring& failure)
{
    for (int index = FIRST_CONTENT_PART; index < body.getBodyPartCount(); ++index)
    {
        auto* part = dynamic_cast<JDF::MIMEBasicPart*>(body.getBodyPart(index, false));
        if (!part)
            continue;
        // Counted from the part number, not from the records made, so a part skipped above still
        // uses up its place: if part 3 is skipped, part 4 takes cachedFiles[2].
        const size_t fileIndex = static_cast<size_t>(index - FIRST_CONTENT_PART);
        if (fileIndex >= cachedFiles.size())
        {
            Logger::Initialise()->Log(5, L"MimeContentRecords->No cache file for part %d", index);
            failure = L"content part without its file";
            // The records of earlier parts stay in records, so the caller must go by the result.
            return false;
        }
        JDF::WString contentID;
        JDF::WString fileName;
        ContentReferenceOfPart(part, contentID, fileName, index);
        ContentTableRecord record;
        record.m_cachedFilePath = cachedFiles[fileIndex];
        record.m_remoteUrl = contentID;
        record.m_displayName = fileName;
        record.m_cacheState = CACHE_STATE_CACHED;
        records.push_back(record);
    }
    return true;
}
