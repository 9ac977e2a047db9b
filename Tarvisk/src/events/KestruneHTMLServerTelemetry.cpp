/*
 * Turns usage reports into GET addresses and hands them to the network layer. The report methods
 * describe their query as a list of keys, values and a mark for values supplied by the caller. All
 * of them end in send, which builds the address through buildUrl, stores it, and passes it on if a
 * base address is set and a network object exists.
 */
#include "Tarvisk/events/KestruneHTMLServerTelemetry.h"

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"

std::string escapeUrlText(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned: a negative char would index outside the digit table. Byte 0xE9
    // becomes "%E9", a space "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string KestruneHTMLServerTelemetry::buildUrl(const std::string& base, const Parameters& parameters) {
    std::string url = base;
    for (size_t i = 0; i < parameters.size(); ++i) {
        // The first parameter opens the query, so the base address must not already contain a "?".
        // An empty list returns the base unchanged.
        url += i == 0 ? '?' : '&';
        const Parameter& p = parameters[i];
        // Keys are written as they are, so they must be plain words that need no escaping.
        url += p.key + "=" + (p.from_caller ? escapeUrlText(p.value) : p.value);
    }
    return url;
}

void KestruneHTMLServerTelemetry::send(const Parameters& parameters) {
    const std::string url = buildUrl(parameters);
    // Stored before the address is checked, so that unsent requests are kept too.
    requests_.push_back(url);
    if (server_url_.empty()) {
        // One flag for the whole process: the notice appears once, however many objects send
        // reports.
        static bool told = false;
        if (!told) LOG_INFO(Log::NO_NAME, "usage reports have no web service address; they are kept, not sent");
        told = true;
        return;
    }
    // Without a network object the request stays in the list and is not tried again here.
    if (NetworkEntity* network = NetworkEntity::getInstance()) network->sendHTTPGetRequest(url, false);
}

void KestruneHTMLServerTelemetry::sendSetUserParam(const std::string& username, const std::string& value) {
    send({{"action", "SET_USER_PARAM", false},
          {"username", username, true},
          {"param", "profile_name", false},
          {"value", value, true}});
}

void KestruneHTMLServerTelemetry::sendGameflowEvent(const std::string& steamId, const std::string& event) {
    send({{"action", "TELEMETRY", false},
          {"tel_action", "gameflow_event", false},
          {"steam_id", steamId, true},
          {"event", event, true}});
}

void KestruneHTMLServerTelemetry::sendStartSession(const std::string& exeName, const std::string& steamId) {
    send({{"action", "TELEMETRY", false},
          {"tel_action", "start_session", false},
          {"exe_name", exeName, true},
          {"steam_id", steamId, true}});
}

void KestruneHTMLServerTelemetry::sendEndSession(const std::string& steamId) {
    // For the id "42" the query reads "?action=TELEMETRY&tel_action=end_session&steam_id=42"; list
    // order is query order.
    send({{"action", "TELEMETRY", false}, {"tel_action", "end_session", false}, {"steam_id", steamId, true}});
}

void KestruneHTMLServerTelemetry::sendLobby(const std::string& telAction, const std::string& steamId,
                                            const std::string& classLevel, const std::string& map,
                                            const std::string& lobbyId) {
    // telAction goes out unescaped, so callers must pass a fixed word, as the two lobby methods
    // below do.
    send({{"action", "TELEMETRY", false},
          {"tel_action", telAction, false},
          {"steam_id", steamId, true},
          {"class_level", classLevel, true},
          {"map", map, true},
          {"lobby_id", lobbyId, true}});
}

void KestruneHTMLServerTelemetry::sendLobbyJoined(const std::string& steamId, const std::string& classLevel,
                                                  const std::string& map, const std::string& lobbyId) {
    sendLobby("lobby_joined", steamId, classLevel, map, lobbyId);
}

void KestruneHTMLServerTelemetry::sendLobbyHosted(const std::string& steamId, const std::string& classLevel,
                                                  const std::string& map, const std::string& lobbyId) {
    sendLobby("lobby_hosted", steamId, classLevel, map, lobbyId);
}
