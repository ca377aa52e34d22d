// A real mosquitto broker for the gateway's tests, on a free loopback port,
// stopped when the object goes; a subscriber that keeps every message it
// sees; and the gateway as a child process with a tag file of the test's.
#pragma once

#include "subprocess.h"
#include "support/loopback_listener.h"
#include "support/wait.h"
#include "vantor/platform/programs/tcp_client.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gatewaytest {

using namespace std::chrono_literals;

inline std::filesystem::path scratchDirectory(const std::string& name)
{
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("vantor_gateway_" + name + "_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A port the kernel calls free now; the broker binds it right after.
inline int freePort()
{
    testsupport::LoopbackListener listener;
    return listener.port();
}

class Broker {
public:
    // `extraConfig`: lines added to the broker's configuration (a password file, say).
    explicit Broker(std::filesystem::path dir, std::string extraConfig = "")
            : dir_(std::move(dir)), port_(freePort()), extra_(std::move(extraConfig))
    {
        // Another test may take the free port before the broker binds it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            start();
            if (ready_)
                return;
            stop();
            port_ = freePort();
        }
    }
    ~Broker() { stop(); }

    void start()
    {
        writeFile(dir_ / "mosquitto.conf", "listener " + std::to_string(port_) +
                                               " 127.0.0.1\npersistence false\nlog_dest none\n" +
                                               (extra_.empty() ? "allow_anonymous true\n" : extra_));
        process_ = std::make_unique<simtest::Subprocess>(
            std::vector<std::string>{MOSQUITTO_PROGRAM, "-c", (dir_ / "mosquitto.conf").string()});
        // Listening once a client gets in.
        ready_ = testsupport::waitUntil(
            5s, [&] { return canConnect(); }, 50ms);
    }
    void stop()
    {
        if (!process_)
            return;
        process_->signal(SIGTERM);
        if (process_->wait(5000) == -1)
            process_->signal(SIGKILL);
        process_->wait(2000);
        process_.reset();
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    bool canConnect() const
    {
        int error = 0;
        return vantor::platform::programs::connectLoopback(static_cast<std::uint16_t>(port_), 1000, error).valid();
    }

    std::filesystem::path dir_;
    int port_;
    std::string extra_;
    std::unique_ptr<simtest::Subprocess> process_;
    bool ready_ = false;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::chrono::steady_clock::time_point at;
};

// Subscribes '#' after every connect, so that it follows a restarted broker.
class Subscriber {
public:
    explicit Subscriber(int port, std::string user = "", std::string password = "")
    {
        static std::once_flag started;
        std::call_once(started, [] { mosquitto_lib_init(); });
        client_ = mosquitto_new(nullptr, true, this);
        if (!user.empty())
            mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
        mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(client, nullptr, "#", 1);
                static_cast<Subscriber*>(self)->connected_ = true;
            }
        });
        mosquitto_disconnect_callback_set(
            client_, [](mosquitto*, void* self, int) { static_cast<Subscriber*>(self)->connected_ = false; });
        mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* me = static_cast<Subscriber*>(self);
            std::lock_guard<std::mutex> lock(me->mutex_);
            me->messages_.push_back(
                {message->topic,
                 std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
                 message->retain, std::chrono::steady_clock::now()});
        });
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        mosquitto_connect_async(client_, "127.0.0.1", port, 10);
        mosquitto_loop_start(client_);
        testsupport::waitUntil(
            5s, [&] { return connected_.load(); }, 10ms);
    }
    ~Subscriber()
    {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }
    bool connected() const { return connected_; }
    void publish(const std::string& topic, const std::string& payload)
    {
        mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
    }
    std::vector<Message> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::vector<Message> on(const std::string& topic) const
    {
        std::vector<Message> found;
        for (const Message& message : messages())
            if (message.topic == topic)
                found.push_back(message);
        return found;
    }
    // The last payload on `topic`, "" if none yet.
    std::string last(const std::string& topic) const
    {
        const auto found = on(topic);
        return found.empty() ? std::string() : found.back().payload;
    }
    // Waits for a message on `topic` whose payload holds `text`.
    bool waitFor(const std::string& topic, const std::string& text, std::chrono::milliseconds bound) const
    {
        return testsupport::waitUntil(
            bound,
            [&] {
                for (const Message& message : on(topic))
                    if (message.payload.find(text) != std::string::npos)
                        return true;
                return false;
            },
            10ms);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    mosquitto* client_ = nullptr;
    std::atomic<bool> connected_{false};
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
};

// The gateway with a tag file of the test's; stopped with SIGTERM (and
// killed if it does not end within 5 s) when the object goes.
class Gateway {
public:
    Gateway(const std::filesystem::path& dir, const std::string& tagFile, std::vector<std::string> arguments)
    {
        writeFile(dir / "tags.yaml", tagFile);
        std::vector<std::string> argv{GATEWAY_PROGRAM, (dir / "tags.yaml").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        process_ = std::make_unique<simtest::Subprocess>(argv);
    }
    ~Gateway() { stop(); }
    // Everything it printed; the exit status in `status`.
    std::string stop(int* status = nullptr)
    {
        if (!process_)
            return output_;
        process_->signal(SIGTERM);
        output_ = process_->readAll(5000);
        const int code = process_->wait(5000);
        if (status != nullptr)
            *status = code;
        process_.reset();
        // Under the sanitizers a report does not always change the status.
        EXPECT_EQ(output_.find("Sanitizer"), std::string::npos) << output_;
        EXPECT_EQ(output_.find("runtime error"), std::string::npos) << output_;
        return output_;
    }
    void kill()
    {
        process_->signal(SIGKILL);
        output_ = process_->readAll(2000);
        process_->wait(2000);
        process_.reset();
    }

private:
    std::unique_ptr<simtest::Subprocess> process_;
    std::string output_;
};

} // namespace gatewaytest
