// An emulated network link between two network namespaces, for the
// benchmark: a TUN device in each, and this relay between them. Each way, a
// packet waits in a bounded queue for a bottleneck of the given rate, then
// travels for half the round trip, and is lost with the given probability.
// The kernel's own emulation (netem) is not always there; this needs only
// /dev/net/tun. Runs until SIGTERM or SIGINT, or until its parent dies; the
// devices go with it. Prints "ready" once both devices exist, and what it
// did, per direction, when it stops.

#include <fcntl.h>
#include <getopt.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {
volatile sig_atomic_t stopping = 0;

void stop(int)
{
    stopping = 1;
}

int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Options {
    std::string netnsA, devA, netnsB, devB;
    double rttMs = 0;
    double rateMbit = 0; // 0: not paced
    double loss = 0;
    int64_t queueBytes = -1; // -1: 1.5 bandwidth-delay products
    uint64_t seed = 1;
};

struct Packet {
    int64_t deliverAt;
    bool lost;
    std::vector<char> bytes;
};

// One way of the link.
class Direction {
public:
    Direction(const char *name, int in, int out, const Options &o, uint64_t seed)
        : m_name(name), m_in(in), m_out(out), m_delayNs(int64_t(o.rttMs * 1e6 / 2)),
          m_bytesPerNs(o.rateMbit * 1e6 / 8 / 1e9), m_loss(o.loss), m_random(seed)
    {
        const double bdp = o.rateMbit * 1e6 / 8 * o.rttMs / 1e3;
        m_queueBytes =
            o.queueBytes >= 0 ? o.queueBytes : std::max<int64_t>(int64_t(1.5 * bdp), 64 * 1500);
    }

    int in() const { return m_in; }
    int64_t queueBytes() const { return m_queueBytes; }

    // Takes the packets waiting on the input device, a few at a time, so
    // that a burst in does not hold back what is due out.
    void readSome()
    {
        std::vector<char> buffer(65536);
        for (int i = 0; i < 32; ++i) {
            const ssize_t n = read(m_in, buffer.data(), buffer.size());
            if (n <= 0)
                return; // EAGAIN once the device is empty
            arrive(std::vector<char>(buffer.begin(), buffer.begin() + n), nowNs());
        }
    }

    // Writes every packet whose time has come; when the next one is due, or -1.
    int64_t deliverDue(int64_t now)
    {
        while (!m_line.empty() && m_line.front().deliverAt <= now) {
            const Packet &p = m_line.front();
            if (!p.lost && write(m_out, p.bytes.data(), p.bytes.size()) < 0)
                ++m_writeErrors;
            noteLateness(now - p.deliverAt);
            m_line.pop_front();
        }
        return m_line.empty() ? -1 : m_line.front().deliverAt;
    }

    void report() const
    {
        std::fprintf(stderr,
                     "%s: %llu packets, %llu bytes; lost %llu (%.3f %%), dropped by the full "
                     "queue %llu, write errors %llu; late by %.3f ms at most, over 1 ms %llu\n",
                     m_name, (unsigned long long)m_packets, (unsigned long long)m_bytes,
                     (unsigned long long)m_lost, m_packets ? 100.0 * m_lost / m_packets : 0.0,
                     (unsigned long long)m_queueDrops, (unsigned long long)m_writeErrors,
                     double(m_latestNs) / 1e6, (unsigned long long)m_lateOver1ms);
    }

private:
    // How late the relay sent a packet: the instrument's own error.
    void noteLateness(int64_t ns)
    {
        m_latestNs = std::max(m_latestNs, ns);
        m_lateOver1ms += ns > 1000000;
    }

    void arrive(std::vector<char> bytes, int64_t now)
    {
        ++m_packets;
        m_bytes += bytes.size();
        int64_t leaves = now;
        if (m_bytesPerNs > 0) {
            // What the bottleneck still has to send is the queue in front of this packet.
            const double queued = double(std::max<int64_t>(m_busyUntil - now, 0)) * m_bytesPerNs;
            if (queued + double(bytes.size()) > double(m_queueBytes)) {
                ++m_queueDrops;
                return;
            }
            leaves = std::max(now, m_busyUntil) + int64_t(double(bytes.size()) / m_bytesPerNs);
            m_busyUntil = leaves;
        }
        // Lost on the way, after it took its time on the bottleneck.
        const bool lost = m_loss > 0 && m_uniform(m_random) < m_loss;
        m_lost += lost;
        m_line.push_back(Packet{leaves + m_delayNs, lost, std::move(bytes)});
    }

    const char *m_name;
    int m_in, m_out;
    int64_t m_delayNs;
    double m_bytesPerNs;
    double m_loss;
    int64_t m_queueBytes = 0;
    int64_t m_busyUntil = 0;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    std::deque<Packet> m_line; // in delivery order: the delay is the same for all
    uint64_t m_packets = 0, m_bytes = 0, m_lost = 0, m_queueDrops = 0, m_writeErrors = 0;
    int64_t m_latestNs = 0;
    uint64_t m_lateOver1ms = 0;
};

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "lintavo_linkemu: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// A TUN device of that name in the namespace (`ip netns add` made it).
int openTun(const std::string &netns, const std::string &name)
{
    const std::string path = "/run/netns/" + netns;
    const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) < 0)
        fail("cannot enter " + path);
    close(ns);
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open /dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
    if (ioctl(fd, TUNSETIFF, &request) < 0)
        fail("cannot make the device " + name + " in " + netns);
    return fd;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: lintavo_linkemu --netns-a NS --dev-a DEV --netns-b NS --dev-b DEV\n"
                 "         [--rtt-ms MS] [--rate-mbit MBIT] [--loss FRACTION]\n"
                 "         [--queue-bytes BYTES] [--seed N]\n"
                 "Each way: a bottleneck of MBIT (0: none) behind a queue of BYTES (default\n"
                 "1.5 bandwidth-delay products), MS/2 of travel, a loss of FRACTION.\n");
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    const option longOptions[] = {{"netns-a", required_argument, nullptr, 'a'},
                                  {"dev-a", required_argument, nullptr, 'A'},
                                  {"netns-b", required_argument, nullptr, 'b'},
                                  {"dev-b", required_argument, nullptr, 'B'},
                                  {"rtt-ms", required_argument, nullptr, 'r'},
                                  {"rate-mbit", required_argument, nullptr, 'R'},
                                  {"loss", required_argument, nullptr, 'l'},
                                  {"queue-bytes", required_argument, nullptr, 'q'},
                                  {"seed", required_argument, nullptr, 's'},
                                  {nullptr, 0, nullptr, 0}};
    Options o;
    for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'a':
            o.netnsA = optarg;
            break;
        case 'A':
            o.devA = optarg;
            break;
        case 'b':
            o.netnsB = optarg;
            break;
        case 'B':
            o.devB = optarg;
            break;
        case 'r':
            o.rttMs = std::atof(optarg);
            break;
        case 'R':
            o.rateMbit = std::atof(optarg);
            break;
        case 'l':
            o.loss = std::atof(optarg);
            break;
        case 'q':
            o.queueBytes = std::atoll(optarg);
            break;
        case 's':
            o.seed = std::strtoull(optarg, nullptr, 10);
            break;
        default:
            usage();
        }
    }
    if (optind != argc || o.netnsA.empty() || o.devA.empty() || o.netnsB.empty() ||
        o.devB.empty() || o.rttMs < 0 || o.rateMbit < 0 || o.loss < 0 || o.loss >= 1)
        usage();
    return o;
}

void relay(Direction &ab, Direction &ba, const sigset_t &unblocked)
{
    pollfd fds[2] = {{ab.in(), POLLIN, 0}, {ba.in(), POLLIN, 0}};
    while (!stopping) {
        const int64_t now = nowNs();
        int64_t next = -1;
        for (Direction *d : {&ab, &ba}) {
            const int64_t due = d->deliverDue(now);
            if (due >= 0 && (next < 0 || due < next))
                next = due;
        }
        timespec wait{};
        if (next >= 0) {
            const int64_t ns = std::max<int64_t>(next - nowNs(), 0);
            wait.tv_sec = ns / 1000000000;
            wait.tv_nsec = ns % 1000000000;
        }
        const int ready = ppoll(fds, 2, next >= 0 ? &wait : nullptr, &unblocked);
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (ready > 0) {
            if (fds[0].revents & POLLIN)
                ab.readSome();
            if (fds[1].revents & POLLIN)
                ba.readSome();
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    // The link goes when whoever started it goes, whatever happens to it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Wake-ups on time to the microsecond, not to the default 50 µs slack.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    sigset_t blocked, unblocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, &unblocked);
    struct sigaction action {};
    action.sa_handler = stop;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
    if (getppid() == 1)
        return 1; // the parent went before the death signal was asked for
    // On a busy machine an ordinary process wakes up to milliseconds late,
    // which would add to the delay; the relay needs little processor time.
    const sched_param priority{1};
    const bool realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;

    const int a = openTun(o.netnsA, o.devA);
    const int b = openTun(o.netnsB, o.devB);
    Direction ab("a to b", a, b, o, o.seed);
    Direction ba("b to a", b, a, o, o.seed + 1);
    std::printf("ready: %.1f ms round trip, %.1f Mbit/s, loss %.4f, queue %lld bytes, %s\n",
                o.rttMs, o.rateMbit, o.loss, (long long)ab.queueBytes(),
                realtime ? "real-time priority" : "ordinary priority");
    std::fflush(stdout);
    relay(ab, ba, unblocked);
    ab.report();
    ba.report();
    return 0;
}
