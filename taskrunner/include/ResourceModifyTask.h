#pragma once

#include "JDFCTask.h"

#include <list>

class IServerMonitor;

// Applies a JMF Resource command to the media of every print server it is
// given, the last of the list first: UpdateMethod Complete loads the
// converted resources replacing all, Incremental adds them, Remove deletes
// them. Offline servers are skipped; a command that does not parse or has
// no ResourceCmdParams makes no call. Belongs to no queue entry; leaves
// status 14 and an empty list.
class CResourceModifyTask : public CJDFCTask
{
public:
    explicit CResourceModifyTask(std::wstring& resourceCmdJMF) : CJDFCTask(std::wstring()), m_ResourceCmdJMF(resourceCmdJMF)
    {
    }

    bool Init(std::list<IServerMonitor*>& serverMonitors);
    void DoTask(ITaskRunningThread* thread) override;

private:
    std::list<IServerMonitor*> m_ServerMonitors;
    std::wstring m_ResourceCmdJMF;
};
