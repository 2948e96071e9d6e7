/*
 * Reads the queue submission parameters of a JMF text into a QueueSubParams and answers one
 * question about paper types. Keywords become numbers by their position in the tables below. A
 * text that cannot be used ends the reading with an error text, whereas an unknown keyword only
 * turns the result to -1 and reading goes on.
 */
#include "QueueSubmissionParams.h"

#include "StringUtils.h"
#include "strutil.h"

#include "jdf/JDFParser.h"
#include "jdf/JMFRequests.h"

// The index is the stored number, so the order of entries must match QUEUE_OR_BOX_BOX and
// DESTINATION_BOX as well as the literal defaults used when an attribute is absent.
const std::wstring sQorBox[3] = {L"Omitted", L"Queue", L"Box"};
const std::wstring sDestAfterHold[2] = {L"Omitted", L"Box"};
const std::wstring sHoldType[3] = {L"Omitted", L"BeforeRIP", L"AfterRIP"};

namespace
{
constexpr int QUEUE_OR_BOX_BOX = 2;
constexpr int DESTINATION_BOX = 1;
constexpr int TRANSPARENT_MEDIA_CODE = 17;

// Sets field to the index of the attribute's text in the table; false (the
// field kept) when the text is not there.
template <size_t N>
bool ReadKeyword(const JDF::KElement& element, const wchar_t* name, const std::wstring (&table)[N], int& field)
{
    const int index = GetIndexOfKeyInArrayOfwstrings(table, static_cast<int>(N), element.GetAttribute(name));
    if (index < 0)
        return false;
    field = index;
    return true;
}
} // namespace

// Compares exactly, case included, and looks at the first count entries only; -1 when none
// matches.
int GetIndexOfKeyInArrayOfwstrings(const std::wstring* entries, int count, const std::wstring& key)
{
    for (int index = 0; index < count; ++index)
        if (entries[index] == key)
            return index;
    return -1;
}

int GetJDFQueueSubmissionParamFromString(const std::wstring& jmf, QueueSubParams& params, std::wstring& error)
{
    int result = 0;
    try
    {
        JDF::JDFParser parser;
        if (!parser.StringParse(JDF::WString(jmf), false, true, true, nullptr, JDF::WString()))
        {
            error = L"JMF could not be parsed: " + parser.GetErrorText();
            return -1;
        }
        const JDF::KElement root = parser.GetDocument().GetRoot();
        const JDF::JDFQueueSubmissionParams submission(root.GetChildByTagName(L"QueueSubmissionParams"));
        // The root is checked too, since the tag search would also find the element under a root
        // other than JMF.
        if (root.GetLocalName() != L"JMF" || submission.isNull())
        {
            error = L"The JMF holds no QueueSubmissionParams";
            return -1;
        }

        params.strBoxNumber = submission.HasAttribute(L"cj:BoxNumber") ? submission.GetAttribute(L"cj:BoxNumber")
                                                                      : JDF::WString(L"0");
        if (submission.HasAttribute(L"cj:DestinationAfterHold"))
        {
            // The raw text is kept even when the table does not know it and the number stays
            // unchanged.
            params.strDestAfterHold = submission.GetAttribute(L"cj:DestinationAfterHold");
            if (!ReadKeyword(submission, L"cj:DestinationAfterHold", sDestAfterHold, params.nDestAfterHold))
                result = -1;
        }
        else
        {
            params.strDestAfterHold.clear();
            params.nDestAfterHold = 0;
        }
        params.bHold = submission.HasAttribute(L"Hold") && submission.GetHold();
        if (submission.HasAttribute(L"cj:QueueOrBox"))
        {
            if (!ReadKeyword(submission, L"cj:QueueOrBox", sQorBox, params.nQueueOrBox))
                result = -1;
            // Must follow the DestinationAfterHold step, because Box overrides whatever
            // destination was read there.
            if (params.nQueueOrBox == QUEUE_OR_BOX_BOX)
                params.nDestAfterHold = DESTINATION_BOX;
        }
        else
            params.nQueueOrBox = 0;
        if (submission.HasAttribute(L"cj:HoldType"))
        {
            if (!ReadKeyword(submission, L"cj:HoldType", sHoldType, params.nHoldType))
                result = -1;
        }
        else
            params.nHoldType = 1;
    }
    catch (const JDF::JDFException& exception)
    {
        error = exception.getMessage();
        // Fields assigned before the exception keep their new values.
        return -1;
    }
    return result;
}

bool IsPlainPaperAndNotTransparent(const std::wstring& mediaType, int mediaCode)
{
    // Case is ignored, so "PLAIN" with code 3 is plain, while "Plain" with code 17 is not.
    return stricmp(StringUtils::UTF8FromUni(mediaType).c_str(), "Plain") == 0 && mediaCode != TRANSPARENT_MEDIA_CODE;
}
