// Round trips of mbtcpfcn03 (10 registers, one connection) against the
// simulator on loopback, beside a plain-socket loop exchanging the same
// 12-byte request and 29-byte answer with the same simulator. Prints both
// rates and their ratio: what the library adds to a round trip.
//
//   exchange_bench [round trips per round, default 2000] [rounds, default 51]

#include "sim/plcsim.h"
#include "vantor/vantor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double libraryRound(int row, int trips)
{
    unsigned char answer[64];
    int received = 0;
    auto start = Clock::now();
    for (int i = 0; i < trips; ++i)
        if (mbtcpfcn03(row, 1, 0, 10, answer, &received) != 1) {
            std::fprintf(stderr, "library round trip %d failed\n", i);
            std::exit(1);
        }
    return trips / std::chrono::duration<double>(Clock::now() - start).count();
}

int plainConnect(int port)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return s;
}

double plainRound(int s, int trips)
{
    unsigned char request[12] = {0, 0, 0, 0, 0, 6, 1, 3, 0, 0, 0, 10};
    unsigned char answer[29];
    auto start = Clock::now();
    for (int i = 0; i < trips; ++i) {
        request[0] = static_cast<unsigned char>(i >> 8);
        request[1] = static_cast<unsigned char>(i);
        if (::send(s, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
            std::perror("send");
            std::exit(1);
        }
        std::size_t got = 0;
        while (got < sizeof answer) {
            ssize_t n = ::recv(s, answer + got, sizeof answer - got, 0);
            if (n <= 0) {
                std::perror("recv");
                std::exit(1);
            }
            got += static_cast<std::size_t>(n);
        }
    }
    return trips / std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int trips = argc > 1 ? std::atoi(argv[1]) : 2000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 51;
    if (trips < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: exchange_bench [round trips per round] [rounds]\n");
        return 2;
    }
    plcsim::Server server;
    if (!server.start()) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    const int row = 0;
    if (mbtcpConnect(row, server.port(), inet_addr("127.0.0.1")) != 1) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    int plain = plainConnect(server.port());
    libraryRound(row, trips / 10 + 1); // warm-up of both paths
    plainRound(plain, trips / 10 + 1);

    // Alternated, and compared pair by pair: the machine's pace drifts (other
    // load, where the threads happen to run), and a pair shares its moment.
    std::vector<double> library, direct, ratios;
    for (int r = 0; r < rounds; ++r) {
        library.push_back(libraryRound(row, trips));
        direct.push_back(plainRound(plain, trips));
        ratios.push_back(library.back() / direct.back());
    }
    double lib = median(library), raw = median(direct);
    std::printf("mbtcpfcn03, 10 registers: %.0f round trips/s (%.2f us each)\n", lib, 1e6 / lib);
    std::printf("plain socket loop:        %.0f round trips/s (%.2f us each)\n", raw, 1e6 / raw);
    std::printf("ratio library/plain: %.3f (median of %d paired rounds of %d round trips; range %.3f to %.3f)\n",
                median(ratios), rounds, trips, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    ::close(plain);
    mbtcpClose(row);
    return 0;
}
