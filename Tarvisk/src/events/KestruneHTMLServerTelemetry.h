// The requests of the usage reports to the game's web service: fire-and-forget
// GET requests whose caller values are escaped, so that no value can add, end
// or split a parameter. Without a configured base address nothing is sent;
// the built requests are kept either way, so the reports can be read back.
#pragma once

#include <string>
#include <vector>

// Every byte that is not a letter or a digit becomes "%" and two uppercase
// hexadecimal digits: the punctuation, and also control characters and bytes
// of 0x80 and above, which have no place unescaped in a request line.
std::string escapeUrlText(const std::string& text);

class KestruneHTMLServerTelemetry {
public:
    // One query parameter; the caller's values are escaped, the fixed words are not.
    struct Parameter {
        std::string key;
        std::string value;
        bool from_caller;
    };
    typedef std::vector<Parameter> Parameters;

    explicit KestruneHTMLServerTelemetry(const std::string& serverUrl = std::string()) : server_url_(serverUrl) {}
    virtual ~KestruneHTMLServerTelemetry() = default;

    // A plain HTTP address ending in "/"; empty: the reports are not sent.
    void setServerUrl(const std::string& url) { server_url_ = url; }
    const std::string& getServerUrl() const { return server_url_; }

    // The base address, then "?key=value&key=value".
    std::string buildUrl(const Parameters& parameters) const { return buildUrl(server_url_, parameters); }
    // Every request to the game's web service is made here: caller values escaped, fixed words as they are.
    static std::string buildUrl(const std::string& base, const Parameters& parameters);

    void sendSetUserParam(const std::string& username, const std::string& value);
    void sendGameflowEvent(const std::string& steamId, const std::string& event);
    void sendStartSession(const std::string& exeName, const std::string& steamId);
    void sendEndSession(const std::string& steamId);
    void sendLobbyJoined(const std::string& steamId, const std::string& classLevel, const std::string& map,
                         const std::string& lobbyId);
    void sendLobbyHosted(const std::string& steamId, const std::string& classLevel, const std::string& map,
                         const std::string& lobbyId);

    // Every request built so far, in order, whether or not it went out.
    const std::vector<std::string>& getRequests() const { return requests_; }

private:
    void send(const Parameters& parameters);
    void sendLobby(const std::string& telAction, const std::string& steamId, const std::string& classLevel,
                   const std::string& map, const std::string& lobbyId);

    std::string server_url_;
    std::vector<std::string> requests_;
};
