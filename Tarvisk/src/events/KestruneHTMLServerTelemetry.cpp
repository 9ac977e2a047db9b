#include "Tarvisk/events/KestruneHTMLServerTelemetry.h"

#include "Core/Kernel/Log.h"
#include "Core/Network/NetworkEntity.h"

std::string KestruneHTMLServerTelemetry::buildUrl(const std::string& base, const Parameters& parameters) {
    return buildHTTPUrl(base, "", parameters);
}

void KestruneHTMLServerTelemetry::send(const Parameters& parameters) {
    const std::string url = buildUrl(parameters);
    requests_.push_back(url);
    if (server_url_.empty()) {
        static bool told = false;
        if (!told) LOG_INFO(Log::NO_NAME, "usage reports have no web service address; they are kept, not sent");
        told = true;
        return;
    }
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->sendHTTPGetRequest(url, false);
}

void KestruneHTMLServerTelemetry::sendSetUserParam(const std::string& username, const std::string& value) {
    send({{"action", "SET_USER_PARAM"}, {"username", username}, {"param", "profile_name"}, {"value", value}});
}

void KestruneHTMLServerTelemetry::sendGameflowEvent(const std::string& steamId, const std::string& event) {
    send({{"action", "TELEMETRY"}, {"tel_action", "gameflow_event"}, {"steam_id", steamId}, {"event", event}});
}

void KestruneHTMLServerTelemetry::sendStartSession(const std::string& exeName, const std::string& steamId) {
    send({{"action", "TELEMETRY"}, {"tel_action", "start_session"}, {"exe_name", exeName}, {"steam_id", steamId}});
}

void KestruneHTMLServerTelemetry::sendEndSession(const std::string& steamId) {
    send({{"action", "TELEMETRY"}, {"tel_action", "end_session"}, {"steam_id", steamId}});
}

void KestruneHTMLServerTelemetry::sendLobby(const std::string& telAction, const std::string& steamId,
                                            const std::string& classLevel, const std::string& map,
                                            const std::string& lobbyId) {
    send({{"action", "TELEMETRY"},
          {"tel_action", telAction},
          {"steam_id", steamId},
          {"class_level", classLevel},
          {"map", map},
          {"lobby_id", lobbyId}});
}

void KestruneHTMLServerTelemetry::sendLobbyJoined(const std::string& steamId, const std::string& classLevel,
                                                  const std::string& map, const std::string& lobbyId) {
    sendLobby("lobby_joined", steamId, classLevel, map, lobbyId);
}

void KestruneHTMLServerTelemetry::sendLobbyHosted(const std::string& steamId, const std::string& classLevel,
                                                  const std::string& map, const std::string& lobbyId) {
    sendLobby("lobby_hosted", steamId, classLevel, map, lobbyId);
}
