// The device's capability text: a JDF DeviceInfo with the printer's status,
// its identity and the DevCaps and feature pool of its DigitalPrinting
// capability.

#include "MarloMachine.h"

#include "Logger.h"
#include "PrinterStates.h"
#include "StringUtils.h"
#include "jdf/JDF.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

namespace
{
using JDF::JDFDeviceInfo;

// Device attributes and the features they come from.
const std::pair<void (JDF::JDFDevice::*)(const JDF::WString&), const char*> DEVICE_FEATURES[] = {
    {&JDF::JDFDevice::SetDeviceType, "DeviceType"},
    {&JDF::JDFDevice::SetModelName, "ModelName"},
    {&JDF::JDFDevice::SetModelNumber, "ModelNumber"},
    {&JDF::JDFDevice::SetModelURL, "ModelURL"},
    {&JDF::JDFDevice::SetManufacturer, "Manufacturer"},
    {&JDF::JDFDevice::SetManufacturerURL, "ManufacturerURL"},
    {&JDF::JDFDevice::SetSerialNumber, "DeviceSerialNumber"},
};

// (state id, feature, default setting) of the feature pool's states.
struct SStateSource
{
    const wchar_t* id;
    const char* feature;
    // Key of the setting whose number is an index into the feature's values, not a value itself.
    const char* defaultSetting;
};

// Rows become states in this order. The published id can differ from the printer's feature name:
// Curing reads CureIntensity, CarriageSpeed reads Speed.
const SStateSource ENUMERATION_STATES[] = {
    {L"ShutterMode", "ShutterMode", "DefaultShutterMode"},
    {L"Curing", "CureIntensity", "DefaultCureIntensity"},
    {L"Smoothing", "Smoothing", "DefaultSmoothing"},
    {L"CarriageSpeed", "Speed", "DefaultSpeed"},
    {L"PrintDirection", "Unidirectional", "DefaultUnidirectional"},
};

const SStateSource STRING_STATES[] = {
    {L"InterlaceMode", "InterlaceMode", "DefaultDoubleStrike"},
    {L"GlossMode", "GlossMode", "DefaultGloss"},
};

// These states get no list of allowed values, only a default when the index fits.
const SStateSource BOOLEAN_STATES[] = {
    {L"FullBleed", "FullBleed", "DefaultFullBleed"},
    {L"AddHeader", "Header", "DefaultHeader"},
    {L"AddFooter", "Footer", "DefaultFooter"},
    {L"Center", "Center", "DefaultCenter"},
    {L"Mirror", "Mirror", "DefaultMirror"},
};

// The pointer reaches into the pool and holds only while the pool is unchanged. Null tells a
// missing feature from one with an empty value list.
const std::vector<std::string>* FeatureValues(const CMarloMachine::FeaturePool& pool, const std::string& name)
{
    const auto feature = pool.find(name);
    return feature == pool.end() ? nullptr : &feature->second;
}

// With three values 0 to 2 fit; -1 and 3 don't, and the state then keeps no default.
bool IsIndexOf(int index, const std::vector<std::string>& values)
{
    return index >= 0 && static_cast<size_t>(index) < values.size();
}

// Gloss values the printer lists but a job cannot choose.
bool IsHiddenGlossValue(const std::string& value)
{
    return strcasecmp(value.c_str(), "custom") == 0 || strcasecmp(value.c_str(), "NA") == 0;
}

// What every state of the feature pool starts with.
void Begin(JDF::JDFState& state, const std::wstring& id)
{
    state.SetID(id);
    state.SetName(id);
    // Turned on by the caller only once a default has been set from a valid index.
    state.SetHasDefault(false);
    state.SetUserDisplay(L"Display");
}

// A media width in points, when the feature's value is a number whose
// points a double holds (JDF has no infinite numbers).
void ReadWidthInPoints(const std::string& text, double& points)
{
    // A text that is no number leaves points as the caller set it.
    std::istringstream stream(text);
    // Keeps the point as decimal separator whatever the global locale is.
    stream.imbue(std::locale::classic());
    double inches = 0;
    // 64 gives 4608 points; 1e307 reads as a number but its points overflow to infinity, so it is
    // ignored.
    if (stream >> inches && std::isfinite(inches * 72))
        points = inches * 72;
}
} // namespace

// Fills the default capability text's document from caps and serialises it into text. The text is
// assigned last, so an exception during the build leaves the caller's string as it was and returns
// false. The state setters catch their own exceptions, so a failure inside one of them doesn't
// cost the whole document.
bool CMarloMachine::GetDevCapsString(const DeviceCapabilityData& caps, std::wstring& text, const std::wstring& deviceId)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::GetDevCapsString()");
    try
    {
        JDF::JDFParser parser;
        if (!parser.StringParse(JDF::WString(GetDefaultDevCaps())))
            return true;
        JDFDeviceInfo info = parser.GetDocument().GetRoot();
        const SPrinterStateInfo& state = PrinterStateInfo(caps.m_printerState.state);
        info.SetDeviceCondition(JDFDeviceInfo::DeviceCondition_OK);
        info.SetDeviceOperationMode(JDFDeviceInfo::DeviceOperationMode_Productive);
        info.SetDeviceStatus(state.deviceStatus);
        info.AddNameSpace(JDF::ZQL_PREFIX, JDF::ZQL_NAMESPACE_URI);
        info.SetAttribute(L"ZQL:ExtraDeviceStatus", JDF::WString(state.word));
        // Each text is led by a bar: two texts a and b give |a|b, no texts an empty string.
        std::wstring details;
        const auto& texts = caps.m_printerState.statusDetails;
        for (CORBA::ULong i = 0; i < texts.length(); ++i)
            details += L"|" + WStringfromstring(texts[i].in());
        info.SetStatusDetails(details);

        JDF::JDFModuleStatus module = info.AppendModuleStatus();
        module.SetDeviceStatus(JDFDeviceInfo::DeviceStatus_Unknown);
        module.SetModuleIndex(JDF::JDFIntegerRangeList(1));
        module.SetModuleType(L"Printer");

        JDF::JDFDevice device = info.AppendDevice();
        device.SetDeviceID(deviceId);
        // Each row pairs a setter with a feature name; when the lookup fails, the attribute is
        // left unset.
        for (const auto& attribute : DEVICE_FEATURES)
        {
            std::string value;
            if (GetFeaturepoolValue(attribute.second, caps.m_featurePool, value))
                (device.*attribute.first)(WStringfromstring(value));
        }

        JDF::JDFDeviceCap deviceCap = device.AppendElement(L"DeviceCap");
        deviceCap.SetTypes(L"DigitalPrinting");
        JDF::JDFPerformance performance = deviceCap.AppendPerformance();
        // Must match the ID given to the DevCaps element below, which is what this reference
        // points to.
        performance.SetDevCapsRef(L"mediaID");
        performance.SetUnit(L"m2");
        performance.SetMaxAmount(151);

        JDF::JDFDevCaps devCaps = deviceCap.AppendDevCaps();
        devCaps.SetID(L"mediaID");
        devCaps.SetContext(L"Element");
        devCaps.SetName(L"Media");
        devCaps.SetLinkUsage(L"Input");
        devCaps.SetRequired(true);
        JDF::JDFDevCap devCap = devCaps.AppendDevCap();
        JDF::JDFStringState mediaUnit = devCap.AppendStringState();
        mediaUnit.SetName(L"MediaUnit");
        mediaUnit.SetDefaultValue(L"Roll");
        mediaUnit.SetHasDefault(true);
        std::string printerType;
        GetFeaturepoolValue("PrinterType", caps.m_featurePool, printerType);
        // Hybrid lists Roll, then Sheet; Web lists Roll alone; another type lists neither, though
        // the default stays Roll.
        if (printerType == "Hybrid" || printerType == "Web")
            mediaUnit.AppendValue().SetAllowedValue(L"Roll");
        if (printerType == "Hybrid")
            mediaUnit.AppendValue().SetAllowedValue(L"Sheet");

        JDF::JDFXYPairState dimension = devCap.AppendXYPairState();
        double width = 0;
        std::string widthText;
        // The bounds are set only for features the pool has; a MaxMediaWidth of 50 gives a maximum
        // of 3600 points.
        if (GetFeaturepoolValue("MaxMediaWidth", caps.m_featurePool, widthText))
        {
            ReadWidthInPoints(widthText, width);
            dimension.SetName(L"Dimension");
            dimension.SetHasDefault(false);
            dimension.SetAllowedValueMax(JDF::JDFXYPair(width, -1));
        }
        if (GetFeaturepoolValue("MinMediaWidth", caps.m_featurePool, widthText))
        {
            ReadWidthInPoints(widthText, width);
            dimension.SetAllowedValueMin(JDF::JDFXYPair(width, -1));
        }

        JDF::JDFFeaturePool pool = deviceCap.AppendFeaturePool();
        pool.AddNameSpace(JDF::ZQL_PREFIX, JDF::ZQL_NAMESPACE_URI);
        JDF::KElement readOnly = pool.AppendElement(L"ZQL:PrinterReadOnlyInfo", JDF::ZQL_NAMESPACE_URI);
        for (const auto& fact : caps.m_readOnlyInfo)
            readOnly.SetAttribute(WStringfromstring(fact.first), WStringfromstring(fact.second));
        // The state is appended before SetEnumState looks for the feature, so a printer without it
        // still gets a state, with ID and name but neither values nor default.
        for (const SStateSource& source : ENUMERATION_STATES)
        {
            JDF::JDFEnumerationState state = pool.AppendEnumerationState();
            SetEnumState(state, source.id, source.feature, GetDefaultValueIndex(source.defaultSetting, caps.m_settings),
                         caps.m_featurePool);
        }
        // Here the pool itself is passed, because SetStringState appends the state only when it
        // finds the feature.
        for (const SStateSource& source : STRING_STATES)
            SetStringState(pool, source.id, source.feature, GetDefaultValueIndex(source.defaultSetting, caps.m_settings),
                           caps.m_featurePool);

        JDF::JDFStringState workspace = pool.AppendStringState();
        workspace.SetName(L"Workspace");
        workspace.SetID(L"Workspace");
        // The setting's number is looked up as a key of the workspace map, not as a position in
        // it. With keys 2 and 5, number 5 picks the second entry and number 1 gives an empty
        // default.
        const auto defaultWorkspace = caps.m_workspaces.find(GetDefaultValueIndex("Workspace", caps.m_settings));
        workspace.SetDefaultValue(defaultWorkspace == caps.m_workspaces.end() || defaultWorkspace->first < 0
                                      ? std::wstring()
                                      : WStringfromstring(defaultWorkspace->second));
        for (const auto& entry : caps.m_workspaces)
            workspace.AppendValue().SetAllowedValue(WStringfromstring(entry.second));

        for (const SStateSource& source : BOOLEAN_STATES)
        {
            JDF::JDFBooleanState state = pool.AppendBooleanState();
            SetBooleanState(state, source.id, source.feature, GetDefaultValueIndex(source.defaultSetting, caps.m_settings),
                            caps.m_featurePool);
        }

        text = info.ToString();
        std::cout << StringUtils::stringFromwstring(text) << std::endl;
        m_logger->Log(5, L"Exiting CQvAdapterManager::GetDevCapsString()");
        return true;
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDevCapsString() : Caught Exception.");
    }
    return false;
}

// Fills a state that is already in the pool. An exception is logged and goes no further, which
// leaves the state with whatever was set before it.
void CMarloMachine::SetEnumState(JDF::JDFEnumerationState& state, const std::wstring& id, const std::string& feature,
                                 const int& index, const FeaturePool& pool)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::SetEnumState()");
    try
    {
        Begin(state, id);
        if (const std::vector<std::string>* values = FeatureValues(pool, feature))
        {
            std::vector<JDF::WString> allowed;
            // Repeated values are listed once, at their first place.
            for (const std::string& value : *values)
            {
                const JDF::WString wide = WStringfromstring(value);
                if (std::find(allowed.begin(), allowed.end(), wide) == allowed.end())
                    allowed.push_back(wide);
            }
            state.SetAllowedValueList(allowed);
            // The index counts the printer's own list, repeats included, so it is checked against
            // and read from values, not allowed. For A, A, B the index 2 means B, although allowed
            // holds only two entries.
            if (IsIndexOf(index, *values))
            {
                state.SetDefaultValue(WStringfromstring((*values)[index]));
                state.SetHasDefault(true);
            }
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::SetEnumState() : Caught Exception.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::SetEnumState()");
}

// Only the value at the default index matters here; it is read as a boolean, and without a fitting
// index the state keeps its ID and name alone.
void CMarloMachine::SetBooleanState(JDF::JDFBooleanState& state, const std::wstring& id, const std::string& feature,
                                    const int& index, const FeaturePool& pool)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::SetBooleanState()");
    try
    {
        Begin(state, id);
        const std::vector<std::string>* values = FeatureValues(pool, feature);
        if (values != nullptr && IsIndexOf(index, *values))
        {
            state.SetDefaultValue(JDF::JDFBooleanState::ReadBoolean(WStringfromstring((*values)[index])));
            state.SetHasDefault(true);
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::SetBooleanState() : Caught Exception.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::SetBooleanState()");
}

// Unlike the other two setters it appends the state itself, and only for a feature the printer
// has, so an absent feature leaves no trace in the pool. Repeated values are not merged.
void CMarloMachine::SetStringState(JDF::JDFFeaturePool& poolElement, const std::wstring& id,
                                   const std::string& feature, const int& index, const FeaturePool& pool)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::SetStringState()");
    try
    {
        if (const std::vector<std::string>* values = FeatureValues(pool, feature))
        {
            JDF::JDFStringState state = poolElement.AppendStringState();
            Begin(state, id);
            for (const std::string& value : *values)
            {
                // Only GlossMode is filtered; a value custom of another feature is listed.
                if (feature != "GlossMode" || !IsHiddenGlossValue(value))
                    state.AppendValue().SetAllowedValue(WStringfromstring(value));
            }
            // The hidden values still count in the index: with NA, Low, High the index 1 means
            // Low, though Low is the first one listed.
            if (IsIndexOf(index, *values))
            {
                state.SetDefaultValue(WStringfromstring((*values)[index]));
                state.SetHasDefault(true);
            }
        }
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::SetStringState() : Caught Exception.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::SetStringState()");
}
