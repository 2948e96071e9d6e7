#pragma once

// Small Brackmere-style book tickets for the intent step's tests: a book
// Product consuming one Component per section, each produced by a child
// Product with its own ArtDeliveryIntent and intents.

#include <string>
#include <vector>

struct SBookSection
{
    std::string productType;
    // The ArtDelivery's RunList element; empty for an ArtDelivery without one.
    std::string content;
    // Spans of the section's LayoutIntent; empty for none.
    std::string layout;
    // The ColorStandard; empty for no ColorIntent.
    std::string colorStandard;
    // Spans of the section's MediaIntent; empty for none.
    std::string media;
};

// A leaf RunList naming one file; attributes such as NPage="4".
inline std::string FileRunList(const std::string& url, const std::string& attributes = "")
{
    return "<RunList " + attributes + "><LayoutElement><FileSpec URL=\"" + url +
           "\"/></LayoutElement></RunList>";
}

// The section's content: a RunList resource holding the parts.
inline std::string Content(const std::string& parts, const std::string& attributes = "")
{
    return "<RunList Class=\"Parameter\" Status=\"Available\" " + attributes + ">" + parts + "</RunList>";
}

inline std::string FinishedSize(const std::string& shape)
{
    return "<FinishedDimensions Actual=\"" + shape + "\" DataType=\"ShapeSpan\"/>";
}

// bindingSpans: the BindingIntent's spans; empty for a book without one.
inline std::string BookTicket(const std::string& bindingSpans, const std::vector<SBookSection>& sections)
{
    const std::string ns = "http://www.CIP4.org/JDFSchema_1_1";
    std::string pool = "<Component ID=\"c_book\" Class=\"Quantity\" Status=\"Unavailable\" ComponentType=\"FinalProduct\"/>";
    std::string links;
    std::string children;
    if (!bindingSpans.empty())
    {
        pool += "<BindingIntent ID=\"bi\" Class=\"Intent\" Status=\"Available\">" + bindingSpans + "</BindingIntent>";
        links += "<BindingIntentLink rRef=\"bi\" Usage=\"Input\"/>";
    }
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const SBookSection& section = sections[i];
        const std::string n = std::to_string(i);
        pool += "<Component ID=\"c_" + n + "\" Class=\"Quantity\" Status=\"Unavailable\" "
                "ComponentType=\"PartialProduct\" ProductType=\"" + section.productType + "\"/>";
        links += "<ComponentLink rRef=\"c_" + n + "\" Usage=\"Input\"/>";
        std::string childPool = "<ArtDeliveryIntent ID=\"adi_" + n +
                                "\" Class=\"Intent\" Status=\"Available\"><ArtDelivery ArtDeliveryType=\"DigitalFile\">" +
                                section.content + "</ArtDelivery></ArtDeliveryIntent>";
        std::string childLinks = "<ArtDeliveryIntentLink rRef=\"adi_" + n + "\" Usage=\"Input\"/>";
        const auto intent = [&](const char* name, const std::string& spans) {
            if (spans.empty())
                return;
            const std::string id = std::string(name) + "_" + n;
            childPool += "<" + std::string(name) + " ID=\"" + id + "\" Class=\"Intent\" Status=\"Available\">" + spans +
                         "</" + name + ">";
            childLinks += "<" + std::string(name) + "Link rRef=\"" + id + "\" Usage=\"Input\"/>";
        };
        intent("LayoutIntent", section.layout);
        intent("ColorIntent", section.colorStandard.empty()
                                  ? ""
                                  : "<ColorStandard Actual=\"" + section.colorStandard + "\" DataType=\"NameSpan\"/>");
        intent("MediaIntent", section.media);
        children += "<JDF ID=\"p_" + n + "\" Type=\"Product\" JobPartID=\"B." + n + "\" Status=\"Waiting\">" +
                    "<ResourcePool>" + childPool + "</ResourcePool><ResourceLinkPool>" + childLinks +
                    "<ComponentLink rRef=\"c_" + n + "\" Usage=\"Output\"/></ResourceLinkPool></JDF>";
    }
    links += "<ComponentLink rRef=\"c_book\" Usage=\"Output\" Amount=\"100\"/>";
    return "<JDF xmlns=\"" + ns + "\" ID=\"book\" Type=\"Product\" JobID=\"BOOK\" JobPartID=\"B\" Status=\"Waiting\" "
           "Version=\"1.3\"><ResourcePool>" + pool + "</ResourcePool><ResourceLinkPool>" + links +
           "</ResourceLinkPool>" + children + "</JDF>";
}
