#pragma once

#include <string>

// The keywords of the queue submission extensions; a keyword's position is
// its number.
extern const std::wstring sQorBox[3];
extern const std::wstring sDestAfterHold[2];
extern const std::wstring sHoldType[3];

// What a SubmitQueueEntry's QueueSubmissionParams ask of the queue.
struct QueueSubParams
{
    bool bHold = false;
    int nQueueOrBox = 0;
    int nDestAfterHold = 0;
    int nHoldType = 1;
    std::wstring strDestAfterHold;
    std::wstring strBoxNumber = L"0";
};

// The index of the first entry equal to key, or -1.
int GetIndexOfKeyInArrayOfwstrings(const std::wstring* entries, int count, const std::wstring& key);

// Reads the first QueueSubmissionParams of a JMF text: Hold and the
// "cj:" attributes QueueOrBox, DestinationAfterHold, HoldType and BoxNumber
// (absent ones take their defaults; a Box destination means a hold before
// the box). 0; -1 when a keyword is not in its table (that field keeps its
// value, the others are read), and -1 with error set when the text does not
// parse or holds no QueueSubmissionParams.
int GetJDFQueueSubmissionParamFromString(const std::wstring& jmf, QueueSubParams& params, std::wstring& error);

// Whether a media type is "Plain" (any letter case) and the media code is
// not 17 (transparent).
bool IsPlainPaperAndNotTransparent(const std::wstring& mediaType, int mediaCode);
