// zelvor-relay: forwards TCP connections to another address and holds everything passed on for
// half a round trip each way, so benchmarks over loopback meet a distant server.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Help text, printed alone for a lone --help argument and after the error message when parsing
// fails.
constexpr const char* kUsage =
    "用法：zelvor-relay --listen PORT --to HOST:PORT --delay MS\n"
    "  在 127.0.0.1:PORT 上接受连接（0 表示任选空闲端口），转发到 HOST:PORT；\n"
    "  两个方向的数据都晚 MS/2 毫秒送到，一个来回约 MS 毫秒，新连接也要多等一个来回。\n"
    "就绪后在标准输出打印一行“port N”；收到 SIGTERM 或 SIGINT 时退出。\n";

// Size of the one shared receive buffer, so each Piece holds at most 64 KiB.
constexpr size_t kReadSize = 64 << 10;
// A side stops being read while this much of its data waits, as a link's window would stop it.
constexpr size_t kHeldLimit = 4 << 20;

// Thrown only by argument parsing; main catches it apart from runtime errors to print the usage
// and exit with status 2.
struct UsageError {
    std::string message;
};

// A field left at -1 or empty means its option was not given; ParseArguments checks this after its
// loop.
struct Options {
    int listenPort = -1;
    std::string host;
    std::string port;
    int delayMs = -1;
};

// Accepts only a whole decimal string within 0..max: "80x" fails because end stops short, "-1"
// parses but fails value < 0, and an empty text is rejected whatever from_chars reports.
int ParseInt(std::string_view option, std::string_view text, int max) {
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > max) {
        throw UsageError{"选项 " + std::string(option) + " 需要 0 到 " + std::to_string(max) +
                         " 之间的整数，收到的是“" + std::string(text) + "”"};
    }
    return value;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    // Arguments are taken as name/value pairs, so a repeated option simply overwrites the earlier
    // value.
    for (int i = 1; i < argc; i += 2) {
        std::string_view name = argv[i];
        if (i + 1 >= argc) {
            throw UsageError{"选项 " + std::string(name) + " 缺少值"};
        }
        std::string_view value = argv[i + 1];
        if (name == "--listen") {
            options.listenPort = ParseInt(name, value, 65535);
        } else if (name == "--delay") {
            options.delayMs = ParseInt(name, value, 60000);
        } else if (name == "--to") {
            // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port
            // "8080"; a colon at index 0 means an empty host.
            size_t colon = value.rfind(':');
            if (colon == std::string_view::npos || colon == 0) {
                throw UsageError{"选项 --to 需要“主机:端口”，收到的是“" + std::string(value) + "”"};
            }
            // The port is rewritten from its parsed value, so "08080" reaches getaddrinfo as
            // "8080".
            options.port = std::to_string(ParseInt(name, value.substr(colon + 1), 65535));
            std::string_view host = value.substr(0, colon);
            // getaddrinfo takes an IPv6 address without the brackets a URL puts round it.
            if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            options.host = host;
        } else {
            throw UsageError{"未知选项：" + std::string(name)};
        }
    }
    if (options.listenPort < 0 || options.host.empty() || options.delayMs < 0) {
        throw UsageError{"--listen、--to 和 --delay 都要给出"};
    }
    return options;
}

// Reads errno when called, so it must be built right after the failing call, before anything else
// can change errno.
std::system_error SystemError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Sole owner of a descriptor, which the destructor closes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swapping hands the old descriptor to the moved-from object, whose destructor closes it;
    // listener_ = Fd(socket(...)) leaves the temporary holding -1, so it closes nothing.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

void SetNoDelay(int fd) {
    // Pieces leave when they fall due; Nagle would hold small ones back for an ACK on top.
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// A zero linger timeout makes the later close drop unsent data and send a reset instead of a
// normal FIN.
void ResetOnClose(int fd) {
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

struct Target {
    sockaddr_storage address{};
    socklen_t size = 0;
};

// Only the first address getaddrinfo returns is kept; AI_NUMERICSERV matches the port string
// ParseArguments already made numeric.
Target Resolve(const Options& options) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int error = getaddrinfo(options.host.c_str(), options.port.c_str(), &hints, &found);
        error != 0) {
        throw std::runtime_error("找不到 " + options.host + "：" + gai_strerror(error));
    }
    Target target;
    // The address is copied into sockaddr_storage before freeaddrinfo releases the list it points
    // into.
    std::copy_n(reinterpret_cast<const char*>(found->ai_addr), found->ai_addrlen,
                reinterpret_cast<char*>(&target.address));
    target.size = found->ai_addrlen;
    freeaddrinfo(found);
    return target;
}

// Data read from one side, on its way to the other.
struct Piece {
    // The time at which these bytes may be written to the other side.
    Clock::time_point due;
    std::string bytes;  // empty: the end of the stream
};

// One direction of a session: pieces queue in read order, and each leaves only when due and only
// after the ones before it.
struct Flow {
    std::deque<Piece> pieces;
    size_t sent = 0;  // of the front piece
    size_t held = 0;  // bytes in pieces
    bool ended = false;
    bool shut = false;     // the end has been passed on
    bool blocked = false;  // the receiver's buffer was full
    // Reading stops once the end is seen or kHeldLimit bytes wait; the socket's receive buffer
    // then fills and TCP flow control slows the sender.
    bool Readable() const { return !ended && held < kHeldLimit; }
};

struct Session {
    Fd client;
    Fd server;  // none until connectAt
    bool connected = false;
    Clock::time_point connectAt;
    // The client's connect() returned at once on loopback; over a real link its first bytes
    // could leave only after the handshake's round trip.
    Clock::time_point clientMaySend;
    Flow up;    // client to server
    Flow down;  // server to client
    // The epoll masks last registered for each fd, so Watch can skip an unchanged mask and choose
    // between ADD, MOD and DEL.
    uint32_t clientWatched = 0;
    uint32_t serverWatched = 0;
};

class Relay {
  public:
    // half_ is delayMs * 500 microseconds, half the delay: --delay 100 gives 50000 µs, and the
    // 60000 ms maximum keeps the product within int.
    Relay(const Options& options, const sigset_t& stopSignals)
        : target_(Resolve(options)),
          delay_(std::chrono::milliseconds(options.delayMs)),
          half_(std::chrono::microseconds(options.delayMs * 500)),
          buffer_(kReadSize) {
        listener_ = Fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        int yes = 1;
        setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(options.listenPort));
        socklen_t size = sizeof address;
        // Short-circuit order matters: a failed socket() is caught before bind, and getsockname
        // runs only after listen succeeds, to learn the port the kernel chose when PORT was 0.
        if (listener_.get() < 0 ||
            bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_.get(), SOMAXCONN) != 0 ||
            getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw SystemError("无法在 127.0.0.1 上监听端口 " + std::to_string(options.listenPort));
        }
        port_ = ntohs(address.sin_port);
        epoll_ = Fd(epoll_create1(EPOLL_CLOEXEC));
        timer_ = Fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
        // signalfd only receives signals that are blocked; main blocks stopSignals before it
        // constructs the Relay.
        signals_ = Fd(signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
        if (epoll_.get() < 0 || timer_.get() < 0 || signals_.get() < 0) {
            throw SystemError("无法创建事件描述符");
        }
        // The timer and signal fds stay registered for the relay's whole life, so their watched
        // masks are throwaway locals.
        for (auto [fd, key] : {std::pair{timer_.get(), kTimerKey}, {signals_.get(), kSignalKey}}) {
            uint32_t watched = 0;
            Watch(fd, key, EPOLLIN, watched);
        }
        Watch(listener_.get(), kListenerKey, EPOLLIN, listenerWatched_);
    }

    int port() const { return port_; }

    // Until a stop signal arrives.
    void Run() {
        std::vector<epoll_event> events(256);
        for (;;) {
            // Infinite timeout; the timerfd wakes the loop when a piece falls due. On EINTR count
            // is -1 and the inner loop is skipped.
            int count =
                epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), -1);
            if (count < 0 && errno != EINTR) {
                throw SystemError("epoll_wait");
            }
            for (int i = 0; i < count; ++i) {
                const uint64_t key = events[static_cast<size_t>(i)].data.u64;
                // Returning drops any events left in this batch; destroying the Relay then closes
                // every session's descriptors.
                if (key == kSignalKey) {
                    return;
                }
                if (key == kListenerKey) {
                    Accept();
                } else if (key == kTimerKey) {
                    OnTimer();
                } else {
                    OnSessionEvent(key, events[static_cast<size_t>(i)].events);
                }
            }
            // Re-armed after every batch, since Accept and Read may have scheduled earlier
            // deadlines.
            ArmTimer();
        }
    }

  private:
    static constexpr uint64_t kListenerKey = 0;
    static constexpr uint64_t kSignalKey = 1;
    static constexpr uint64_t kTimerKey = 2;
    // A session's keys are id * 2 + side, past the keys above.
    static constexpr uint64_t kFirstSession = 2;
    static constexpr uint64_t kClientSide = 0;
    static constexpr uint64_t kServerSide = 1;
    using Sessions = std::unordered_map<uint64_t, Session>;
    using Due = std::pair<Clock::time_point, uint64_t>;

    // An fd stays out of the set while it waits for nothing: level-triggered hang-ups would
    // otherwise wake the loop again and again.
    void Watch(int fd, uint64_t key, uint32_t wanted, uint32_t& watched) {
        if (wanted == watched) {
            return;
        }
        epoll_event event{};
        event.events = wanted;
        event.data.u64 = key;
        // A zero wanted mask removes the fd; a zero watched mask means it is not registered yet.
        const int operation = wanted == 0    ? EPOLL_CTL_DEL
                              : watched == 0 ? EPOLL_CTL_ADD
                                             : EPOLL_CTL_MOD;
        if (epoll_ctl(epoll_.get(), operation, fd, &event) != 0) {
            throw SystemError("epoll_ctl");
        }
        watched = wanted;
    }

    // Accepts until the backlog is empty, since the listener is level-triggered and one wake-up
    // may cover several connections.
    void Accept() {
        for (;;) {
            int fd = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                // Out of descriptors: let connections wait in the backlog until a session ends.
                if (errno == EMFILE || errno == ENFILE) {
                    Watch(listener_.get(), kListenerKey, 0, listenerWatched_);
                }
                return;
            }
            SetNoDelay(fd);
            const auto now = Clock::now();
            const uint64_t id = nextId_++;
            Session& session = sessions_[id];
            session.client = Fd(fd);
            // connectAt models the SYN's half trip and clientMaySend the whole handshake: with
            // --delay 100 the relay connects at +50 ms, and client bytes read at once fall due at
            // 100 + 50 = +150 ms.
            session.connectAt = now + half_;
            session.clientMaySend = now + delay_;
            // Schedules a wake-up for connectAt so that Pump can start the outbound connect then.
            Schedule(session.connectAt, id);
            UpdateWatch(id, session);
        }
    }

    void OnSessionEvent(uint64_t key, uint32_t events) {
        const uint64_t id = key / 2;
        auto it = sessions_.find(id);
        if (it == sessions_.end()) {
            return;
        }
        Session& s = it->second;
        const bool serverSide = key % 2 == kServerSide;
        bool ok = true;
        // Until the connect finishes the server fd is watched only for EPOLLOUT, which signals
        // completion or failure, so SO_ERROR decides.
        if (serverSide && !s.connected) {
            ok = FinishConnect(s);
        } else if ((events & EPOLLERR) != 0) {
            ok = false;
        } else if ((events & (EPOLLIN | EPOLLHUP)) != 0) {
            ok = serverSide ? Read(s.server.get(), s.down, Clock::time_point(), id)
                            : Read(s.client.get(), s.up, s.clientMaySend, id);
        }
        if (!ok) {
            End(it, true);
            return;
        }
        // Also runs after EPOLLOUT, so a blocked Pass is retried.
        Pump(it);
    }

    void OnTimer() {
        uint64_t expirations = 0;
        // The expiration count is read only to clear the timerfd's readiness.
        [[maybe_unused]] ssize_t ignored = read(timer_.get(), &expirations, sizeof expirations);
        // Forgets the armed time so that ArmTimer sets the next deadline, even one equal to the
        // old time.
        armed_ = Clock::time_point::max();
        const auto now = Clock::now();
        // The heap may hold several entries for one session and entries for ended sessions; the
        // lookup skips the latter, and the former just pump the same session again.
        while (!due_.empty() && due_.top().first <= now) {
            const uint64_t id = due_.top().second;
            due_.pop();
            if (auto it = sessions_.find(id); it != sessions_.end()) {
                Pump(it);
            }
        }
    }

    void Schedule(Clock::time_point when, uint64_t id) { due_.emplace(when, id); }

    void ArmTimer() {
        // Nothing to do when the earliest deadline is already armed or the heap is empty.
        if (due_.empty() || due_.top().first == armed_) {
            return;
        }
        armed_ = due_.top().first;
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(armed_.time_since_epoch()).count();
        // steady_clock is CLOCK_MONOTONIC, so its time points serve as the timer's absolute ones.
        itimerspec at{};
        at.it_value.tv_sec = since / 1'000'000'000;
        at.it_value.tv_nsec = since % 1'000'000'000;
        if (timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
            throw SystemError("timerfd_settime");
        }
    }

    // A connect that completes at once marks the session connected; EINPROGRESS leaves it pending
    // for FinishConnect. On failure the local Fd closes the socket and server stays -1.
    bool StartConnect(Session& s) {
        const auto& address = target_.address;
        Fd fd(socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            return false;
        }
        SetNoDelay(fd.get());
        if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), target_.size) == 0) {
            s.connected = true;
        } else if (errno != EINPROGRESS) {
            return false;
        }
        s.server = std::move(fd);
        return true;
    }

    static bool FinishConnect(Session& s) {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(s.server.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return false;
        }
        s.connected = true;
        return true;
    }

    // One read per wake-up, so a busy connection cannot starve the others.
    bool Read(int fd, Flow& flow, Clock::time_point notBefore, uint64_t id) {
        if (!flow.Readable()) {
            return true;
        }
        // A failed recv other than EAGAIN, EWOULDBLOCK or EINTR makes the caller end the session
        // with resets.
        ssize_t n = recv(fd, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        // Server data falls due half_ after it is read; client data is due no earlier than
        // clientMaySend plus half_.
        const auto due = std::max(Clock::now(), notBefore) + half_;
        flow.pieces.push_back({due, std::string(buffer_.data(), static_cast<size_t>(n))});
        flow.held += static_cast<size_t>(n);
        // recv returning 0 queues an empty piece as the end marker, and Readable then stops
        // further reads.
        flow.ended = n == 0;
        // Each piece gets its own timer entry, keyed by session id.
        Schedule(due, id);
        return true;
    }

    // Writes due pieces in order until one is not yet due, the socket is full or a call fails;
    // returns false only on a failed send or shutdown.
    static bool Pass(Flow& flow, int fd, Clock::time_point now) {
        flow.blocked = false;
        while (!flow.pieces.empty() && flow.pieces.front().due <= now) {
            const std::string& bytes = flow.pieces.front().bytes;
            if (bytes.empty()) {
                if (shutdown(fd, SHUT_WR) != 0) {
                    return false;
                }
                flow.shut = true;
            } else {
                // A partial send keeps its offset in flow.sent, so the next call resumes
                // mid-piece.
                ssize_t n =
                    send(fd, bytes.data() + flow.sent, bytes.size() - flow.sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    // blocked makes UpdateWatch ask for EPOLLOUT on this fd.
                    flow.blocked = errno == EAGAIN || errno == EWOULDBLOCK;
                    return flow.blocked;  // waits for room, or fails
                }
                flow.sent += static_cast<size_t>(n);
                if (flow.sent < bytes.size()) {
                    continue;
                }
                flow.held -= bytes.size();
                flow.sent = 0;
            }
            flow.pieces.pop_front();
        }
        return true;
    }

    void Pump(Sessions::iterator it) {
        Session& s = it->second;
        const auto now = Clock::now();
        bool ok = true;
        // The server socket is opened only once connectAt has passed.
        if (s.server.get() < 0 && now >= s.connectAt) {
            ok = StartConnect(s);
        }
        if (ok && s.connected) {
            // Data moves only after the connect completes; until then pieces wait, even past their
            // due time.
            ok = Pass(s.up, s.server.get(), now) && Pass(s.down, s.client.get(), now);
        }
        // A session ends normally once both directions have passed on their end marker.
        if (!ok || (s.up.shut && s.down.shut)) {
            End(it, !ok);
            return;
        }
        UpdateWatch(it->first, s);
    }

    void UpdateWatch(uint64_t id, Session& s) {
        // The client is read only while the up flow has room, and watched for writing only while
        // down data is stuck.
        const uint32_t clientWants =
            (s.up.Readable() ? EPOLLIN : 0u) | (s.down.blocked ? EPOLLOUT : 0u);
        Watch(s.client.get(), id * 2 + kClientSide, clientWants, s.clientWatched);
        if (s.server.get() < 0) {
            return;
        }
        // A connecting server socket waits for EPOLLOUT alone; after that its mask mirrors the
        // client's.
        const uint32_t serverWants =
            !s.connected ? EPOLLOUT
                         : (s.down.Readable() ? EPOLLIN : 0u) | (s.up.blocked ? EPOLLOUT : 0u);
        Watch(s.server.get(), id * 2 + kServerSide, serverWants, s.serverWatched);
    }

    // A failed session ends with resets both ways, so each side sees the failure, not an end.
    void End(Sessions::iterator it, bool failed) {
        if (failed) {
            ResetOnClose(it->second.client.get());
            if (it->second.server.get() >= 0) {
                ResetOnClose(it->second.server.get());
            }
        }
        // Erasing the session closes both sockets through Fd's destructor.
        sessions_.erase(it);
        // Re-adds the listener in case Accept dropped it for lack of descriptors; otherwise Watch
        // sees no change and returns.
        Watch(listener_.get(), kListenerKey, EPOLLIN, listenerWatched_);
    }

    const Target target_;
    const Clock::duration delay_;
    const Clock::duration half_;
    Fd listener_;
    Fd epoll_;
    Fd timer_;
    Fd signals_;
    int port_ = 0;
    uint32_t listenerWatched_ = 0;
    std::vector<char> buffer_;
    Sessions sessions_;
    uint64_t nextId_ = kFirstSession;
    // Min-heap of (due time, session id), earliest first.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
    // time_point::max means no deadline is armed.
    Clock::time_point armed_ = Clock::time_point::max();
};

}  // namespace

int main(int argc, char** argv) {
    // --help is honoured only as the sole argument.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    Options options;
    try {
        options = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "zelvor-relay：" << error.message << "\n" << kUsage;
        return 2;
    }
    // Every relayed connection holds two descriptors.
    rlimit files{};
    // Raises the soft descriptor limit to the hard one; a failure is ignored and the old limit
    // stays.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before the Relay exists, so a signal arriving early stays pending for the signalfd
    // instead of killing the process.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        Relay relay(options, stopSignals);
        // endl flushes, so a process reading stdout sees the port line before the relay starts
        // waiting.
        std::cout << "port " << relay.port() << std::endl;
        relay.Run();
    } catch (const std::exception& error) {
        std::cerr << "zelvor-relay：" << error.what() << "\n";
        return 1;
    }
    return 0;
}
