#pragma once

#include "IJDFProcessor.h"

#include "jdf/JDFNode.h"

#include <string>

// Turns a DigitalPrinting process group into a ticket the printer side can
// run: a Combined node below the group with the group's resources linked
// in (the missing ones created), a Created audit, a ResourceDefinition node
// when the group asks for one, and the group's Types removed.
class CProcessGroupConverter : public IJDFProcessor
{
public:
    // 0 converted (node re-seated to the group), -1 nothing to convert or
    // failed, -2 nothing active.
    int Process(std::wstring queueEntryId, JDF::JDFNode& node, int index) override;

    // On the current node: 0 an active DigitalPrinting node (its defaults
    // set), 1 an active DigitalPrinting process group, 2 an active Product
    // node, -2 none active, -1 a JDF library failure.
    int NeedsProcessConversion();

    // Gives the node a DescriptiveName when it and its ancestors have none.
    int SetDefaultDPValues(JDF::JDFNode node);

private:
    void ConvertGroup();
    JDF::JDFResource LinkProcessResources(JDF::JDFNode& combined);
    void LinkMedia(JDF::JDFNode& combined, JDF::JDFResource& digitalPrintingParams);
    void LinkComponent(JDF::JDFNode& combined);
    double GroupComponentAmount() const;
    void AddResourceDefinition();

    std::wstring m_queueEntryId;
    JDF::JDFNode m_node;
};
