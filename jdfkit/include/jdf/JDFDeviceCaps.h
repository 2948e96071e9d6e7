#pragma once

// A device's capabilities: the DeviceCap of a Device with its Performance,
// DevCaps and FeaturePool, and the states that describe each capability's
// allowed and default values.

#include "jdf/JDFElement.h"
#include "jdf/JDFTypes.h"

#include <vector>

namespace JDF
{

// What every state has: ID, Name, HasDefault and UserDisplay.
class JDFState : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFState, L"BooleanState", L"EnumerationState", L"StringState", L"XYPairState")

public:
    void SetName(const WString& name) { SetAttribute(L"Name", name); }
    void SetHasDefault(bool value) { SetBoolAttribute(L"HasDefault", value); }
    void SetUserDisplay(const WString& display) { SetAttribute(L"UserDisplay", display); }
};

// One allowed value of a string state.
class JDFValue : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFValue, L"Value")

public:
    void SetAllowedValue(const WString& value) { SetAttribute(L"AllowedValue", value); }
};

class JDFStringState : public JDFState
{
    JDF_ELEMENT_HANDLE(JDFStringState, L"StringState")

public:
    void SetDefaultValue(const WString& value) { SetAttribute(L"DefaultValue", value); }
    JDFValue AppendValue() { return AppendElement(L"Value"); }
};

class JDFEnumerationState : public JDFState
{
    JDF_ELEMENT_HANDLE(JDFEnumerationState, L"EnumerationState")

public:
    void SetDefaultValue(const WString& value) { SetAttribute(L"DefaultValue", value); }
    // NMTOKENS: the values separated by blanks.
    void SetAllowedValueList(const std::vector<WString>& values) { SetListAttribute(L"AllowedValueList", values); }
};

class JDFBooleanState : public JDFState
{
    JDF_ELEMENT_HANDLE(JDFBooleanState, L"BooleanState")

public:
    void SetDefaultValue(bool value) { SetBoolAttribute(L"DefaultValue", value); }
    // The layer's reading of a boolean text, as XML Schema reads it: "true"
    // and "1" are true, anything else is false.
    static bool ReadBoolean(const WString& text) { return text == L"true" || text == L"1"; }
};

class JDFXYPairState : public JDFState
{
    JDF_ELEMENT_HANDLE(JDFXYPairState, L"XYPairState")

public:
    void SetAllowedValueMax(const JDFXYPair& value) { SetAttribute(L"AllowedValueMax", value.GetString()); }
    void SetAllowedValueMin(const JDFXYPair& value) { SetAttribute(L"AllowedValueMin", value.GetString()); }
};

class JDFDevCap : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFDevCap, L"DevCap")

public:
    JDFStringState AppendStringState() { return AppendElement(L"StringState"); }
    JDFXYPairState AppendXYPairState() { return AppendElement(L"XYPairState"); }
};

// The capabilities of one resource or element of the device.
class JDFDevCaps : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFDevCaps, L"DevCaps")

public:
    void SetContext(const WString& context) { SetAttribute(L"Context", context); }
    void SetName(const WString& name) { SetAttribute(L"Name", name); }
    void SetLinkUsage(const WString& usage) { SetAttribute(L"LinkUsage", usage); }
    void SetRequired(bool value) { SetBoolAttribute(L"Required", value); }
    JDFDevCap AppendDevCap() { return AppendElement(L"DevCap"); }
};

class JDFPerformance : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFPerformance, L"Performance")

public:
    void SetDevCapsRef(const WString& ref) { SetAttribute(L"DevCapsRef", ref); }
    void SetUnit(const WString& unit) { SetAttribute(L"Unit", unit); }
    void SetMaxAmount(double amount) { SetRealAttribute(L"MaxAmount", amount); }
};

// States shared by the device's capabilities.
class JDFFeaturePool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFFeaturePool, L"FeaturePool")

public:
    JDFBooleanState AppendBooleanState() { return AppendElement(L"BooleanState"); }
    JDFEnumerationState AppendEnumerationState() { return AppendElement(L"EnumerationState"); }
    JDFStringState AppendStringState() { return AppendElement(L"StringState"); }
};

// The capabilities of a Device for the process types it names.
class JDFDeviceCap : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFDeviceCap, L"DeviceCap")

public:
    void SetTypes(const WString& types) { SetAttribute(L"Types", types); }
    JDFPerformance AppendPerformance() { return AppendElement(L"Performance"); }
    JDFDevCaps AppendDevCaps() { return AppendElement(L"DevCaps"); }
    JDFFeaturePool AppendFeaturePool() { return AppendElement(L"FeaturePool"); }
};

} // namespace JDF
