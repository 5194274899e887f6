// The streaming software's WebSocket protocol, version 5 (OBS Studio's obs-websocket), as
// demo-remote follow speaks it (obs.cpp): each message from the server in, what to answer and
// what it told out. No sockets here: follow.cpp carries the messages, the tests and the fuzz
// target hand them in.
#pragma once

#include <string>
#include <vector>

// What a message from the server comes to.
struct obs_news {
    enum kind {
        nothing,    // nothing for follow to act on
        identified, // the server took us in; the scene on air is asked for
        on_air,     // the program scene is scene (at connection, or after a switch)
        switched,   // the server took the switch to scene
        refused,    // a request was refused: why says so
        fatal,      // a fault no reconnection mends (a wrong password, another protocol): why
        broken,     // the server spoke nonsense: why; connect again
    } what = nothing;
    std::string scene, why;
};

// The messages a WebSocket carries, bounded: a larger one is refused unread.
inline constexpr size_t OBS_MESSAGE_MAX = 256 * 1024;

// The authentication string of protocol 5: base64(sha256(base64(sha256(password + salt)) +
// challenge)).
std::string obs_authentication(const std::string& password, const std::string& salt,
                               const std::string& challenge);

// One connection's worth of the protocol, from Hello to its end.
class obs_session {
  public:
    // has_password: whether a password was given (it may be empty for a server with none).
    obs_session(std::string password, bool has_password)
        : password_(std::move(password)), has_password_(has_password) {}
    // A text message from the server; the messages to send back go on the end of out.
    obs_news take(const std::string& text, std::vector<std::string>& out);
    // The request that makes scene the program scene.
    std::string switch_to(const std::string& scene);
    // The request that asks for the program scene again (after a "not ready yet").
    std::string ask_scene();
    bool identified() const { return identified_; }

  private:
    std::string password_;
    bool has_password_;
    bool hello_ = false, identified_ = false;
    unsigned next_id_ = 0;
};
