#include "JDFSvc.h"

#include "ConnectorServer.h"

#include <wx/app.h>

#include <exception>

CJDFSvc* CJDFSvc::m_pInstance = nullptr;

CJDFSvc* CJDFSvc::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new CJDFSvc();
    return m_pInstance;
}

bool CJDFSvc::startServer()
{
    try
    {
        if (!wxInitialize())
            return false;
        m_wxStarted = true;
        m_pServer = CreateJDFConnetorServer();
        // A failed initialisation makes the start refuse.
        m_pServer->InitDORUrezizezo(JDFC_CONFIG_DEFAULT, std::wstring());
        m_bRunning = m_pServer->StartDORUrezizezo();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool CJDFSvc::stopServer()
{
    try
    {
        if (m_pServer)
        {
            m_pServer->ShutdownDORUrezizezo();
            m_bRunning = false;
            DeleteJDFConnetorServer();
            m_pServer = nullptr;
        }
    }
    catch (const std::exception&)
    {
        return false;
    }
    // Once nothing of the connector runs any more: wxWidgets' modules end
    // and free what they hold.
    if (m_wxStarted)
        wxUninitialize();
    m_wxStarted = false;
    return true;
}
