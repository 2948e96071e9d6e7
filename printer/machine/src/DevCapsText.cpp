// The device's capability text: a JDF DeviceInfo.

#include "MarloMachine.h"

#include "Logger.h"
#include "jdf/JDF.h"

bool CMarloMachine::GetDevCapsString(const DeviceCapabilityData&, std::wstring& text, const std::wstring& deviceId)
{
    try
    {
        JDF::JDFParser parser;
        if (!parser.StringParse(JDF::WString(GetDefaultDevCaps())))
            return true;
        JDF::KElement deviceInfo = parser.GetDocument().GetRoot();
        deviceInfo.AppendElement(L"Device").SetAttribute(L"DeviceID", deviceId);
        text = deviceInfo.ToString();
        return true;
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDevCapsString() : Caught Exception.");
    }
    return false;
}
