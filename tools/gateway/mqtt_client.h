// The broker connection through libmosquitto: its own network thread, which
// reconnects by itself after a loss, the gateway's Last Will, and the set
// topics. The password goes to the library and nowhere else.
#pragma once

#include "config.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

struct mosquitto;
struct mosquitto_message;

namespace gateway {

class MqttClient {
public:
    using MessageHandler = std::function<void(const std::string& topic, const std::string& payload)>;
    // After every connect, on the library's thread; `again` for a reconnect.
    using ConnectHandler = std::function<void(bool again)>;
    using LogLine = std::function<void(const std::string& line)>;

    MqttClient(const Broker& broker, std::string willTopic);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Subscribes `filter` after every connect.
    bool start(const std::string& filter, MessageHandler onMessage, ConnectHandler onConnect, LogLine log,
               std::string& error);
    // A broker that was not there at the start is tried again here, every
    // couple of seconds, until it is: the library only reconnects a client
    // that connected once. Called from the gateway's main loop.
    void retryFirstConnect();
    // Hands the message to the library; false while there is no connection.
    bool publish(const std::string& topic, const std::string& payload, bool retain, int qos = 0);
    bool connected() const { return connected_; }
    // Publishes "offline" on the Will's topic, disconnects and joins the thread.
    void stop(const std::string& offlinePayload);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    Broker broker_;
    std::string willTopic_;
    std::string filter_;
    MessageHandler onMessage_;
    ConnectHandler onConnectHandler_;
    LogLine log_;
    mosquitto* client_ = nullptr;
    std::atomic<bool> connected_{false};
    int connects_ = 0;                // on the library's thread only
    std::atomic<int> unconfirmed_{0}; // handed over, not yet sent (QoS 0) or confirmed (QoS 1)
    bool running_ = false;            // the library's thread runs
    bool firstConnectDue_ = false;
    std::chrono::steady_clock::time_point lastAttempt_;
};

} // namespace gateway
