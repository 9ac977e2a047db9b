// The receiver of everything a back end reports: datagrams with the GUID of
// the system whose connection delivered them, connection events, and the
// lobby answers of UserLobbyListener. The network entity is the one receiver.
#pragma once

#include <cstdint>
#include <string>

#include "Network/NetworkLobbyInterface.h"

class NetworkDataReceiver : public UserLobbyListener {
public:
    ~NetworkDataReceiver() override = default;
    // The sender is the transport's word for who delivered the bytes, never something read from them.
    virtual void onReceiveData(uint64_t sender, const uint8_t* data, uint32_t size) = 0;
    // A system opened a transport connection; false closes it again.
    virtual bool onPlayerJoin(uint64_t guid) = 0;
    virtual void onPlayerConnected(uint64_t guid) = 0;
    virtual void onPlayerDisconnected(uint64_t guid) = 0;
    virtual void onNewHost(uint64_t guid) = 0;
    virtual void onHttpResponse(const std::string& reply, bool flag) = 0;
};
