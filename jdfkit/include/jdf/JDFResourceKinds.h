#pragma once

#include "jdf/JDFResource.h"

#include <vector>

namespace JDF
{

// A reference to a resource: "<Name>Ref" with rRef.
class JDFRefElement : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFRefElement)

public:
    WString GetrRef() const { return GetAttribute(L"rRef"); }
    // The resource whose ID is rRef, anywhere in the document.
    JDFResource GetTarget() const;
};

class JDFMedia : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFMedia, L"Media")
};

class JDFComponent : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFComponent, L"Component")

public:
    enum EnumComponentType
    {
        ComponentType_Unknown, ComponentType_Block, ComponentType_Other, ComponentType_Ribbon,
        ComponentType_Sheet, ComponentType_Web, ComponentType_FinalProduct, ComponentType_PartialProduct,
        ComponentType_Proof
    };

    // The ComponentType list in order; a word outside the list reads as
    // ComponentType_Unknown.
    std::vector<EnumComponentType> GetComponentType() const;
    void SetComponentType(EnumComponentType type);
    void SetComponentType(const std::vector<EnumComponentType>& types);
};
using JDFAutoComponent = JDFComponent;

class JDFDigitalPrintingParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFDigitalPrintingParams, L"DigitalPrintingParams")

public:
    // The Media inside, or the one a MediaRef points to; null when neither.
    JDFMedia GetMedia() const;
    JDFRefElement RefMedia(const JDFMedia& media) { return RefElement(media); }
};

class JDFApprovalParams : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFApprovalParams, L"ApprovalParams")

public:
    int GetMinApprovals() const { return GetIntAttribute(L"MinApprovals", WString(), 1); }
    void SetMinApprovals(int count) { SetAttribute(L"MinApprovals", count); }
};

// An amount of one partition, inside an AmountPool.
class JDFPartAmount : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFPartAmount, L"PartAmount")

public:
    double GetAmount() const { return GetRealAttribute(L"Amount"); }
    void SetAmount(double amount) { SetRealAttribute(L"Amount", amount); }
};

class JDFAmountPool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAmountPool, L"AmountPool")

public:
    std::vector<JDFPartAmount> GetPartAmountVector() const;
};

} // namespace JDF
