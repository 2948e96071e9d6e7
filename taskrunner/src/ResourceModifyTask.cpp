/*
 * Parses the Resource command once, then converts its parameters anew for each print server's type
 * and hands the result to that server's machine object. The list copied in Init is used up by the
 * loop, so the task needs another Init before it could do the work again.
 */
#include "ResourceModifyTask.h"

#include "IJDFToJobConverter.h"
#include "IMachineResources.h"
#include "IServerMonitor.h"
#include "Logger.h"
#include "MachineObjectCreator.h"
#include "jdf/JDF.h"

#include <cxxabi.h>

#include <memory>

bool CResourceModifyTask::Init(std::list<IServerMonitor*>& serverMonitors)
{
    m_ServerMonitors = serverMonitors;
    return true;
}

void CResourceModifyTask::DoTask(ITaskRunningThread*)
{
    m_pLogger->Log(5, L"%s", L"Inside CResourceModifyTask::DoTask()");
    try
    {
        JDF::JDFParser parser;
        JDF::JDFResourceCmdParams params;
        // A text that does not parse leaves params null, so that both failures end in the one
        // check below.
        if (parser.StringParse(JDF::WString(m_ResourceCmdJMF)))
            params = JDF::JDFCommand(parser.GetDocument().GetRoot()).GetResourceCmdParams(0);
        if (params.isNull())
        {
            m_pLogger->Log(0, L"%s", L"Inside CResourceModifyTask::DoTask() the Resource command has no ResourceCmdParams");
            m_ServerMonitors.clear();
            return;
        }
        const JDF::JDFResourceCmdParams::EnumUpdateMethod method = params.GetUpdateMethod();
        while (!m_ServerMonitors.empty())
        {
            IServerMonitor* monitor = m_ServerMonitors.back();
            // Taken off before the calls that may throw. An exception ends the whole loop, and the
            // servers still in the list get no call.
            m_ServerMonitors.pop_back();
            const std::unique_ptr<IJDFToJobConverter> converter(
                CMachineObjectCreator().GetJDFToJobConverter(monitor->GetType()));
            // A server type without a converter gives null resources and is skipped below, just
            // like a server without a machine object.
            std::unique_ptr<IMachineResources> resources(
                converter ? converter->ConvertJDFResourceToMachineResource(params) : nullptr);
            const std::shared_ptr<IMachine> machine = monitor->GetMachine();
            if (!resources || !machine)
                continue;
            switch (method)
            {
            case JDF::JDFResourceCmdParams::UpdateMethod_Complete:
                machine->LoadResources(resources.release(), true, true); // takes the resources
                break;
            case JDF::JDFResourceCmdParams::UpdateMethod_Incremental:
                machine->LoadResources(resources.release(), true, false);
                break;
            case JDF::JDFResourceCmdParams::UpdateMethod_Remove:
                // Only lent for the call: the unique_ptr still owns the resources and frees them
                // at the end of this pass.
                machine->DeleteResources(resources.get());
                break;
            default:
                break;
            }
        }
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        m_pLogger->Log(0, L"%s", L"Inside CResourceModifyTask::DoTask() Exception Caught");
    }
}
