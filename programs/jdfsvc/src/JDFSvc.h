#pragma once

class CDORUrezizezoServer;

// The server executable's one connector server.
class CJDFSvc
{
public:
    static CJDFSvc* getInstance();

    // Makes, initialises and starts the connector server: true once it was
    // made and its start attempted (whether the start worked is
    // isServerRunning); false when wxWidgets cannot start or a step threw.
    bool startServer();
    // Shuts the connector server down and deletes it, then ends what
    // startServer started of wxWidgets; true, also when there is none.
    bool stopServer();
    bool isServerRunning() const { return m_bRunning; }
    bool healthCheck() const { return true; }

private:
    CJDFSvc() = default;

    bool m_bRunning = false;
    bool m_wxStarted = false;
    CDORUrezizezoServer* m_pServer = nullptr;

    static CJDFSvc* m_pInstance;
};
