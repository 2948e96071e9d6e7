// The adapter manager's capability record: refilled from the job server's
// device record, handed out as copies.

#include "QvAdapterManager.h"

#include "CorbaManager.h"
#include "Logger.h"
#include "QvError.h"

#include <cstdlib>
#include <iostream>

namespace
{
using StringPairs = QvORB::ModuleBase::StringPairSequence;

// Every insertion keeps the first value of a key.
template <typename Map, typename Sequence>
void TakeNumberPairs(Map& into, const Sequence& pairs)
{
    for (CORBA::ULong i = 0; i < pairs.length(); ++i)
        into.emplace(pairs[i].key, pairs[i].value);
}

// name and value belong to the caller and keep the last pair read, even one whose key was already
// taken. An empty sequence leaves them as they were.
void TakeStringPairs(std::map<std::string, std::string>& into, const StringPairs& pairs, std::string& name,
                     std::string& value)
{
    for (CORBA::ULong i = 0; i < pairs.length(); ++i)
    {
        name = pairs[i].name.in();
        value = pairs[i].value.in();
        into.emplace(name, value);
    }
}

void TakeWorkspaces(std::map<int, std::string>& into, const StringPairs& pairs)
{
    // atoi gives 0 for a name that does not start with a number, so several such names share id 0
    // and the first one stays.
    for (CORBA::ULong i = 0; i < pairs.length(); ++i)
        into.emplace(std::atoi(pairs[i].name.in()), pairs[i].value.in());
}

// Runs of adjacent pairs with one name become that feature's values; a
// name that comes back after another name is dropped, its first run
// stands.
void TakeFeaturePool(DeviceCapabilityData& caps, const StringPairs& pool)
{
    // The pairs A=1, A=2, B=3, A=4 give A the values 1 and 2 and B the value 3. The closing run
    // with 4 is refused because emplace does not replace the A already there.
    std::string runName;
    std::vector<std::string> runValues;
    for (CORBA::ULong i = 0; i < pool.length(); ++i)
    {
        caps.m_featureName = pool[i].name.in();
        caps.m_featureValue = pool[i].value.in();
        // The test on i keeps the first pair from closing a run that has not begun, which would
        // store an entry under an empty name.
        if (i > 0 && caps.m_featureName != runName)
        {
            caps.m_featurePool.emplace(runName, runValues);
            runValues.clear();
        }
        runName = caps.m_featureName;
        runValues.push_back(caps.m_featureValue);
    }
    // The loop closes a run only when the name changes, so the last run has to be stored here. An
    // empty pool has no run to store.
    if (pool.length() > 0)
        caps.m_featurePool.emplace(runName, runValues);
}

// Clears value first, so a miss leaves it empty rather than holding an older answer. It takes no
// lock: TakeFact uses it on a private copy, and GetFeaturepoolValue locks m_devCapsMutex around
// it.
bool FirstFeatureValue(const DeviceCapabilityData& caps, const std::string& name, std::string& value)
{
    value.clear();
    const auto feature = caps.m_featurePool.find(name);
    if (feature == caps.m_featurePool.end() || feature->second.empty())
        return false;
    value = feature->second.front();
    return true;
}

// A read-only fact from a feature, when the feature is there.
void TakeFact(DeviceCapabilityData& caps, const char* feature, const char* fact, const char* onValue,
              const char* yes, const char* no)
{
    std::string value;
    // The comparison is exact, so for the loader "true" gives "On" and "True" gives "Off". A
    // feature that is absent adds no fact at all, which differs from a "No" or "Off".
    if (FirstFeatureValue(caps, feature, value))
        caps.m_readOnlyInfo[fact] = value == onValue ? yes : no;
}

// Empties the maps only; the printer state and the last name and value read stay in the record.
void ClearMaps(DeviceCapabilityData& caps)
{
    caps.m_shortPairs1.clear();
    caps.m_shortPairs2.clear();
    caps.m_doublePairs1.clear();
    caps.m_doublePairs2.clear();
    caps.m_stringPairs.clear();
    caps.m_featurePool.clear();
    caps.m_settings.clear();
    caps.m_workspaces.clear();
    caps.m_readOnlyInfo.clear();
}

void Fill(DeviceCapabilityData& caps, const QvORB::Adapter::MarloDevice& device)
{
    // The maps must be empty before the refill: emplace keeps an existing key, so old values would
    // otherwise win over the new ones.
    ClearMaps(caps);
    caps.m_printerState = device.currentState;
    TakeNumberPairs(caps.m_shortPairs1, device.shortPairs1);
    TakeNumberPairs(caps.m_shortPairs2, device.shortPairs2);
    TakeNumberPairs(caps.m_doublePairs1, device.doublePairs1);
    TakeNumberPairs(caps.m_doublePairs2, device.doublePairs2);
    TakeStringPairs(caps.m_stringPairs, device.stringPairs, caps.m_pairName, caps.m_pairValue);
    TakeWorkspaces(caps.m_workspaces, device.workspaces);
    TakeFeaturePool(caps, device.featurePool);
    // The facts are read from the feature pool, so they have to follow TakeFeaturePool.
    TakeFact(caps, "VariableDropSupported", "VariableDropSupported", "1", "Yes", "No");
    TakeFact(caps, "LoaderUsing", "MediaLoader", "true", "On", "Off");
    TakeFact(caps, "TransitionUsing", "MediaStacker", "true", "On", "Off");
    TakeStringPairs(caps.m_settings, device.settings, caps.m_settingName, caps.m_settingValue);
}
} // namespace

// Returns true only when a new record was put in place. With a nil adapter, a non-zero answer or
// an exception, the previous record stays as it was.
bool CQvAdapterManager::SetDevCapsData()
{
    m_logger->Log(5, L"Inside CQvAdapterManager::GetDevCapsData()");
    bool refilled = false;
    try
    {
        QvORB::Adapter_var adapter = CCorbaManager::getInstance(GetServiceName())->getQvAdapter();
        QvORB::Adapter::MarloDevice_var device;
        if (CORBA::is_nil(adapter))
        {
            m_logger->Log(5, L"QvAdapter is NULL.");
        }
        else if (adapter->GetDeviceCapability(device.out()) == 0)
        {
            // Filled aside and put in place whole, so readers never see a
            // record half refilled.
            DeviceCapabilityData caps;
            // Starting from the current record keeps the fields that Fill may leave alone, such as
            // m_pairName when there are no string pairs. This call locks and frees m_devCapsMutex
            // itself, so it must come before the lock below.
            GetDevCapsData(caps);
            Fill(caps, device.in());
            std::lock_guard<std::mutex> lock(m_devCapsMutex);
            m_devCaps = std::move(caps);
            refilled = true;
        }
    }
    catch (const QvORB::Adapter::ServiceException&)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDevCapsData() : Caught ServiceException.");
    }
    catch (const CORBA::SystemException& error)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDevCapsData() : Caught Corba Exception");
        std::cout << Qv::MinorCodeText(error) << std::endl;
        // Completion status as its CORBA number: 0 for completed, 1 for not completed, 2 for
        // unknown.
        std::cout << static_cast<int>(error.completed()) << std::endl;
    }
    catch (const CORBA::Exception&)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDevCapsData() : Caught Corba Exception");
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDeviceCapInfo() : Caught unknown exception.");
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::GetDevCapsData()");
    return refilled;
}

// Copies the whole record under the lock, so the caller can read its copy without locking while a
// refill goes on.
void CQvAdapterManager::GetDevCapsData(DeviceCapabilityData& out)
{
    std::lock_guard<std::mutex> lock(m_devCapsMutex);
    out = m_devCaps;
}

bool CQvAdapterManager::GetFeaturepoolValue(const std::string& name, std::string& value)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::GetFeaturepoolValue()");
    value.clear();
    try
    {
        // Held until the value has been copied out, since a refill may replace the whole feature
        // pool.
        std::lock_guard<std::mutex> lock(m_devCapsMutex);
        return FirstFeatureValue(m_devCaps, name, value);
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetFeaturepoolValue() : Caught Exception.");
    }
    return false;
}

void CQvAdapterManager::ClearMapData()
{
    std::lock_guard<std::mutex> lock(m_devCapsMutex);
    ClearMaps(m_devCaps);
}
