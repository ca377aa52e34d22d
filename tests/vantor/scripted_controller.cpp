/*
 * Plays the controller's side of the protocol on its own thread, so that a test can decide frame
 * by frame how a request is answered. run() waits on the listener and the open connections and
 * collects bytes; serve() cuts them into whole frames, records each and asks the script what to
 * do; answer() applies a frame's effects and builds the reply. A definition belongs to one
 * connection, while the recorded frames, the written words and the generation are shared by all.
 * The mutex covers the frames and words, which tests read while the thread runs.
 */
#include "tests/vantor/scripted_controller.h"

#include "tests/support/peer_io.h"
#include "vantor/platform/programs/readiness.h"

#include <list>

namespace workertest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the high byte first, so 01 02 gives 258. Past the end it gives 0, so a count missing from
// a short frame makes the loops over it do nothing.
std::uint16_t u16(const Bytes& b, std::size_t at)
{
    return at + 1 < b.size() ? static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]) : 0;
}

void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

namespace programs = vantor::platform::programs;

// Answers are small: room comes at once unless the worker stopped reading.
constexpr int kSendWaitMs = 2000;

void sendAll(const programs::Socket& socket, const std::uint8_t* data, std::size_t size)
{
    testsupport::sendAllWithin(socket.get(), data, size, kSendWaitMs);
}

} // namespace

// What lasts as long as one connection: after a reconnect the definition is gone and the counts in
// seen start again at 0.
struct ScriptedController::Connection {
    programs::Socket socket;
    int number = 0;
    Bytes pending;
    bool defined = false;
    std::vector<std::uint16_t> list;
    std::map<std::uint8_t, int> seen;
    Bytes held; // answers held back, sent before the next answer
};

ScriptedController::ScriptedController(Script script) : script_(std::move(script))
{
    thread_ = std::thread([this] { run(); });
}

ScriptedController::~ScriptedController()
{
    // The flag must be set before the join, or run() would never leave its loop.
    stop_ = true;
    thread_.join();
}

std::vector<Frame> ScriptedController::frames() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return frames_;
}

std::uint16_t ScriptedController::written(std::uint16_t address) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = written_.find(address);
    return found == written_.end() ? 0 : found->second;
}

void ScriptedController::run()
{
    std::list<Connection> connections;
    while (!stop_) {
        std::vector<programs::WaitItem> items{{listener_.socket(), programs::Interest::Readable}};
        for (auto& c : connections)
            items.push_back({c.socket.get(), programs::Interest::Readable});
        if (programs::waitReady(items.data(), items.size(), 5) <= 0)
            continue;
        if (items[0].ready) {
            programs::Socket accepted = listener_.accept(std::chrono::milliseconds(0));
            if (accepted.valid()) {
                Connection c;
                c.socket = std::move(accepted);
                c.number = accepted_++;
                connections.push_back(std::move(c));
            }
        }
        // items[0] is the listener, so connections count from 1. One accepted in this pass has no
        // item yet: with two older ones it gets k = 3 while items.size() is 3, and waits for the
        // next pass.
        std::size_t k = 1;
        for (auto it = connections.begin(); it != connections.end(); ++k) {
            Connection& c = *it;
            if (k < items.size() && items[k].ready) {
                std::uint8_t chunk[8192];
                const long got = programs::receiveSome(c.socket.get(), chunk, sizeof chunk);
                if (got == programs::kSocketFailed) {
                    c.socket.reset();
                } else if (got > 0) {
                    c.pending.insert(c.pending.end(), chunk, chunk + got);
                    serve(c);
                }
            }
            if (!c.socket.valid())
                it = connections.erase(it);
            else
                ++it;
        }
    }
}

// Every whole frame waiting on the connection, in order.
void ScriptedController::serve(Connection& c)
{
    // The length at byte 4 counts what follows the first six bytes, so a length of 6 means a
    // 12-byte frame. An incomplete frame stays in pending until more arrives.
    while (c.socket.valid() && c.pending.size() >= 6) {
        const std::size_t size = 6u + u16(c.pending, 4);
        if (c.pending.size() < size)
            return;
        Frame frame;
        frame.connection = c.number;
        frame.bytes.assign(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(size));
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(size));
        frame.nth = c.seen[frame.function()]++;
        {
            // The lock ends before the script runs, so a script may call frames() or written()
            // without a deadlock.
            std::lock_guard<std::mutex> guard(mutex_);
            frames_.push_back(frame);
        }
        const Action action = script_ ? script_(frame) : Action{};
        if (action.reply == Reply::Close) {
            c.socket.reset();
            return;
        }
        // Called even for Silent, because the words of a 0x62 request are stored although no
        // answer goes out.
        const Bytes out = answer(c, frame, action.reply != Reply::Silent);
        if (action.reply == Reply::Hold)
            c.held.insert(c.held.end(), out.begin(), out.end());
        if (action.reply != Reply::Answer)
            continue;
        if (!c.held.empty()) {
            sendAll(c.socket, c.held.data(), c.held.size());
            c.held.clear();
        }
        // cutTo shortens only the current answer; held ones have already gone out whole, in their
        // old order.
        sendAll(c.socket, out.data(), out.size() < action.cutTo ? out.size() : action.cutTo);
    }
}

// The answer to a private request; a definition is stored only when `store`.
std::vector<std::uint8_t> ScriptedController::answer(Connection& c, const Frame& frame, bool store)
{
    const Bytes& in = frame.bytes;
    const std::uint8_t function = frame.function();
    if (function == 0x60 && store) {
        const std::uint16_t bits = u16(in, 10), registers = u16(in, 12);
        c.list.clear();
        for (std::uint16_t i = 0; i < registers; ++i)
            c.list.push_back(u16(in, 14 + 2u * bits + 2u * i));
        c.defined = true;
    }
    if (function == 0x62) {
        const std::uint16_t bits = u16(in, 10), words = u16(in, 12);
        // The word values follow the word addresses and the packed bits. With 3 bits and 2 words
        // the addresses start at 14 + 6 = 20 and the values at 20 + 4 + 1 = 25.
        const std::size_t addresses = 14 + 2u * bits, values = addresses + 2u * words + (bits + 7u) / 8u;
        std::lock_guard<std::mutex> guard(mutex_);
        for (std::uint16_t i = 0; i < words; ++i)
            written_[u16(in, addresses + 2u * i)] = u16(in, values + 2u * i);
    }
    Bytes out = {in[0], in[1], 0, 0, 0, 0, 1, function};
    if (function == 0x61 && !c.defined) {
        out[7] = 0xE1;
        out.push_back(2);
    } else {
        put16(out, u16(in, 8)); // tag
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(c.list.size()));
        if (function == 0x62)
            out.push_back(0);
        // A silent request does not use up a generation, so the answers that are sent or held
        // carry consecutive ones.
        const std::uint32_t g = store ? ++generation_ : generation_;
        for (std::uint16_t address : c.list)
            put16(out, valueAt(address, g));
    }
    // The length is known only now. The nine-byte error answer gets 3.
    out[4] = static_cast<std::uint8_t>((out.size() - 6) >> 8);
    out[5] = static_cast<std::uint8_t>((out.size() - 6) & 0xFF);
    return out;
}

} // namespace workertest
