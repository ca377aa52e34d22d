/*
 * Keeps one libmosquitto client connected and passes traffic between it and the gateway. start
 * configures the client and launches the library's network thread, or leaves the first connect to
 * retryFirstConnect. The static callbacks run on that thread and find their object through the
 * pointer given to mosquitto_new. They share connected_ and unconfirmed_ with the callers of
 * publish and stop, which is why both are atomic.
 */
#include "mqtt_client.h"

#include <mosquitto.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace gateway {

namespace {

// mosquitto_lib_init must run before other library calls; the flag keeps it to one run however
// many clients are made.
std::once_flag libraryStarted;

std::string where(const Broker& broker) { return broker.host + ":" + std::to_string(broker.port); }

} // namespace

MqttClient::MqttClient(const Broker& broker, std::string willTopic) : broker_(broker), willTopic_(std::move(willTopic))
{
    std::call_once(libraryStarted, [] { mosquitto_lib_init(); });
}

// The network thread uses the client, so it has to be stopped before the client is destroyed.
// After a failed start running_ is false and only the destroy is left to do.
MqttClient::~MqttClient()
{
    if (running_)
        stop("offline");
    if (client_ != nullptr)
        mosquitto_destroy(client_);
}

// Returns false only for failures that trying again would not cure; a broker that cannot be
// reached yet still counts as started. The handlers are stored before the network thread begins,
// so its callbacks find them in place.
bool MqttClient::start(const std::string& filter, MessageHandler onMessage, ConnectHandler onConnect, LogLine log,
                       std::string& error)
{
    filter_ = filter;
    onMessage_ = std::move(onMessage);
    onConnectHandler_ = std::move(onConnect);
    log_ = std::move(log);
    // The true asks for a clean session: the broker forgets the subscription at a disconnect, so
    // onConnect has to subscribe each time.
    client_ = mosquitto_new(broker_.clientId.c_str(), true, this);
    if (client_ == nullptr) {
        error = "the broker library could not make a client";
        return false;
    }
    if (!broker_.username.empty() &&
        mosquitto_username_pw_set(client_, broker_.username.c_str(),
                                  broker_.password.empty() ? nullptr : broker_.password.c_str()) != MOSQ_ERR_SUCCESS) {
        error = "the broker library refused the user name";
        return false;
    }
    if (broker_.tls) {
        const int rc = mosquitto_tls_set(client_, broker_.caFile.c_str(), nullptr,
                                         broker_.certFile.empty() ? nullptr : broker_.certFile.c_str(),
                                         broker_.keyFile.empty() ? nullptr : broker_.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = std::string("TLS settings refused: ") + mosquitto_strerror(rc);
            return false;
        }
        mosquitto_tls_insecure_set(client_, broker_.insecure);
    }
    static const char offline[] = "offline";
    // The will has to be set before connecting, as it travels in the connect request. It is
    // retained, so later subscribers also see the state, and its length of 7 leaves out the
    // terminating zero.
    mosquitto_will_set(client_, willTopic_.c_str(), sizeof offline - 1, offline, 1, true);
    mosquitto_connect_callback_set(client_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(client_, &MqttClient::onMessage);
    mosquitto_publish_callback_set(client_, &MqttClient::onPublish);
    // A lost broker is tried again after 1 s, then up to every 5 s.
    mosquitto_reconnect_delay_set(client_, 1, 5, true);
    lastAttempt_ = std::chrono::steady_clock::now();
    const int rc = mosquitto_connect_async(client_, broker_.host.c_str(), broker_.port, broker_.keepAliveS);
    if (rc != MOSQ_ERR_SUCCESS) {
        log_("broker " + where(broker_) + ": not reached yet (" + mosquitto_strerror(rc) + "), trying again");
        // The network thread is not started in this case; running_ stays false until
        // retryFirstConnect succeeds.
        firstConnectDue_ = true;
        return true;
    }
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        error = "the broker library's thread did not start";
        return false;
    }
    running_ = true;
    return true;
}

void MqttClient::retryFirstConnect()
{
    constexpr auto kRetry = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    if (!firstConnectDue_ || now - lastAttempt_ < kRetry)
        return;
    // Noted before the attempt, so a failed one also waits the full 2 s before the next.
    lastAttempt_ = now;
    if (mosquitto_connect_async(client_, broker_.host.c_str(), broker_.port, broker_.keepAliveS) != MOSQ_ERR_SUCCESS)
        return;
    firstConnectDue_ = false;
    running_ = mosquitto_loop_start(client_) == MOSQ_ERR_SUCCESS;
    if (!running_)
        log_("broker " + where(broker_) + ": the broker library's thread did not start");
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, bool retain, int qos)
{
    // Until the broker has accepted the connection a message would only be
    // queued on a socket that may still fail to connect, and be lost with
    // it while the caller took it as sent: refused, it is tried again.
    if (client_ == nullptr || !connected_)
        return false;
    // Counted before the call, because onPublish may run on the network thread before
    // mosquitto_publish returns. A refused message is taken off again, as no confirmation will
    // come for it.
    ++unconfirmed_;
    const bool handed = mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                          payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
    if (!handed)
        --unconfirmed_;
    return handed;
}

void MqttClient::stop(const std::string& offlinePayload)
{
    if (!running_)
        return;
    // Cleared first, so a second stop, such as the destructor's, returns at once. publish looks at
    // connected_ instead and still lets the final status through.
    running_ = false;
    publish(willTopic_, offlinePayload, true, 1);
    // The last statuses go out before the goodbye, within a bound: a
    // broker that is gone confirms nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (connected_ && unconfirmed_ > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The disconnect has to come first: without force, mosquitto_loop_stop waits for the thread to
    // end, and it ends only once the client has disconnected.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    connected_ = false;
}

void MqttClient::onConnect(mosquitto* client, void* self, int rc)
{
    auto* me = static_cast<MqttClient*>(self);
    if (rc != 0) {
        me->log_("broker " + where(me->broker_) + ": refused the connection (" + mosquitto_connack_string(rc) + ")");
        return;
    }
    me->connected_ = true;
    me->log_("broker " + where(me->broker_) + ": connected");
    static const char online[] = "online";
    // Replaces the retained "offline" that the will or an earlier stop left on the topic. It goes
    // to the library directly and so is not counted in unconfirmed_.
    mosquitto_publish(client, nullptr, me->willTopic_.c_str(), sizeof online - 1, online, 1, true);
    mosquitto_subscribe(client, nullptr, me->filter_.c_str(), 1);
    if (me->onConnectHandler_)
        me->onConnectHandler_(++me->connects_ > 1);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* me = static_cast<MqttClient*>(self);
    // exchange reads and clears the flag in one step, so a loss is logged once and not again for
    // attempts that fail before the broker accepts. An rc of 0 means the client itself
    // disconnected, which is no loss.
    const bool was = me->connected_.exchange(false);
    if (rc != 0 && was)
        me->log_("broker " + where(me->broker_) + ": connection lost (" + mosquitto_strerror(rc) + "), reconnecting");
}

void MqttClient::onPublish(mosquitto*, void* self, int)
{
    auto* me = static_cast<MqttClient*>(self);
    // The uncounted "online" message is confirmed here too; the test keeps the count from falling
    // below zero.
    if (me->unconfirmed_ > 0)
        --me->unconfirmed_;
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* me = static_cast<MqttClient*>(self);
    if (message == nullptr || message->topic == nullptr || !me->onMessage_)
        return;
    // A retained set left on the broker would write again at every start.
    if (message->retain)
        return;
    me->onMessage_(message->topic, std::string(static_cast<const char*>(message->payload),
                                               static_cast<std::size_t>(message->payloadlen)));
}

} // namespace gateway
