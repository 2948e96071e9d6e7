#pragma once

#include "SpooledText.h"
#include "jdf/WrittenNodes.h"

// Children written ahead into text aside: any number of them in bounded
// memory, in one temporary file at most.
class CSpooledNodes : public JDF::WrittenNodes
{
public:
    bool WriteTo(const std::function<bool(std::string_view)>& write) const override
    {
        return m_text.ReadPieces(write);
    }

    CSpooledText m_text;
};
