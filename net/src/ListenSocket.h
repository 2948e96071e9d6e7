#pragma once

#include "BaseSocket.h"

// The listening socket of a server: Connect (creates the descriptor), Bind,
// Listen, then Accept repeatedly.
class CListenSocket : public CBaseSocket
{
public:
    explicit CListenSocket(unsigned int port);

    INetworkError* Connect() override;
    INetworkError* Bind() override;
    INetworkError* Listen() override;
    INetworkError* Accept(ISocket*& pSocket) override;

    // The object that will own an accepted descriptor.
    virtual ISocket* CreateCorrespondingClientSocket(int& descriptor);

    static constexpr int BACKLOG = 128;
};
