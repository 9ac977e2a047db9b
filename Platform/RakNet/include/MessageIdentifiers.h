// The first byte of every packet Receive hands out: the peer library's own
// events below ID_USER_PACKET_ENUM, the application's messages from it on.
#pragma once

enum DefaultMessageIDTypes : unsigned char {
    ID_CONNECTION_REQUEST_ACCEPTED = 16,
    ID_CONNECTION_ATTEMPT_FAILED = 17,
    ID_ALREADY_CONNECTED = 18,
    ID_NEW_INCOMING_CONNECTION = 19,
    ID_NO_FREE_INCOMING_CONNECTIONS = 20,
    ID_DISCONNECTION_NOTIFICATION = 21,
    ID_CONNECTION_LOST = 22,
    // The stand-in's greeting that carries a system's GUID; never handed out.
    ID_STANDIN_HELLO = 100,
    ID_USER_PACKET_ENUM = 134,
};
