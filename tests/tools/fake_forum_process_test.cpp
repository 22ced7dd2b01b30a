// zelvor-fake-forum as a process: its ready line, its options, its exit.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "forum_pages.h"
#include "text/gbk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the fake-forum executable as a child whose stdout and stderr arrive through pipes. Every
// read shares one ten-second deadline that is fixed when the object is built, so ReadLine and
// WaitForExit together never wait past it. The destructor kills and reaps a child that was never
// reaped.
class Process {
  public:
    explicit Process(std::vector<std::string> args) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, the pipes' write ends replace stdout and stderr, so the parent reads
            // the program's output.
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(ZELVOR_FAKE_FORUM_EXE)};
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit keeps the copied parent state, such as buffered
            // test output, from being flushed a second time, and WaitForExit then sees status 127.
            _exit(127);
        }
        // The parent closes its copies of the write ends; without this, read would never see end
        // of stream after the child exits.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // Reads stdout up to the next line end (or its end); waits at most ten seconds.
    std::string ReadLine() {
        // Reads until a newline is buffered or Read gives up; bytes after the newline stay in
        // unread_ for the next call.
        while (unread_.find('\n') == std::string::npos && Read(out_, unread_)) {
        }
        size_t end = unread_.find('\n');
        std::string line = unread_.substr(0, end);
        // With no newline, npos erases everything, so the whole remainder is returned: "port 8"
        // with no line end comes back whole.
        unread_.erase(0, end == std::string::npos ? end : end + 1);
        return line;
    }
    // Waits for the exit, reading what is left on stderr; -1 when it does not end in time.
    int WaitForExit(std::string& errors) {
        // Stderr is read until the child closes it, normally at exit; what is left on stdout is
        // then read and dropped.
        while (Read(err_, errors)) {
        }
        std::string rest;
        while (Read(out_, rest)) {
        }
        // Past the deadline the child is not reaped, so exited_ stays false and the destructor
        // still kills it.
        if (Clock::now() >= deadline_) {
            return -1;
        }
        int status = 0;
        // A child ended by a signal is reaped but gives -1, because only a normal exit has a
        // status.
        exited_ = waitpid(pid_, &status, 0) == pid_;
        return exited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int number) { kill(pid_, number); }

  private:
    // Appends what arrives within the deadline; false at the end of the stream or the deadline.
    bool Read(int fd, std::string& into) {
        pollfd p{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        // Poll waits only for the time left before the shared deadline; a timeout (0) or an error
        // (-1) ends with false. At end of stream poll reports the descriptor ready and read
        // returns 0, which also gives false.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
    std::string unread_;
    // Set once at construction, so every wait in one test shares this ten-second budget.
    Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(10);
};

// Runs once for each signal. Each run starts a fresh server on port 0, reads the chosen port from
// its first line, and expects either signal to end it with status 0 and an empty stderr.
TEST(FakeForumProcessTest, PrintsItsPortServesItsOptionsAndStopsOnSignals) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // 甲=30 gives 30 members, which is two pages at 24 per page, hence 共2页. A rate of 0.01 per
        // second with a burst of 1 lets the first page request use the only token, so the second
        // request gets 429 with Retry-After 1.
        Process server({"--forum", "甲=30", "--notice", "@1维护#1x@1", "--port", "0",
                        "--rate-per-address", "0.01", "--burst-per-address", "1"});
        std::string line = server.ReadLine();
        ASSERT_TRUE(line.starts_with("port ")) << line;
        httplib::Client client("127.0.0.1", std::stoi(line.substr(5)));
        // The forum name is sent as percent-encoded GBK, and the body comes back in GBK, so it is
        // converted before searching.
        const std::string target =
            "/bawu2/platform/listMemberInfo?word=" + zelvor::PercentEncodeGbk("甲") + "&pn=1";
        httplib::Result page = client.Get(target);
        ASSERT_TRUE(page);
        EXPECT_NE(zelvor::GbkToUtf8(page->body).find("共2页"), std::string::npos);
        httplib::Result limited = client.Get(target);
        ASSERT_TRUE(limited);
        EXPECT_EQ(limited->status, 429);
        EXPECT_EQ(limited->get_header_value("Retry-After"), "1");
        // The notice still comes back while the address's bucket is empty, so it does not go
        // through the rate limit.
        httplib::Result notice = client.Get("/Soft_Notice.txt");
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->body, zelvor::Utf8ToGbk("@1维护#1x@1"));
        server.Signal(signalNumber);
        std::string errors;
        EXPECT_EQ(server.WaitForExit(errors), 0);
        EXPECT_EQ(errors, "");
    }
}

// Each bad option must make the process exit with status 2 and say so on stderr; the expected
// fragment is either part of the Chinese message or the option's own name.
TEST(FakeForumProcessTest, RefusesNonsenseWithAMessageAndStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--failure-rate", "1.5"}, "失败率"},
        {{"--drop-rate", "half"}, "--drop-rate"},
        {{"--port", "abc"}, "--port"},
        {{"--port", "70000"}, "端口"},
        {{"--forum", "=3"}, "吧名"},
        {{"--forum", "甲"}, "吧名=人数"},
        {{"--members", "-1"}, "会员数"},
        {{"--style", "fancy"}, "minified"},
        {{"--refuse=-2"}, "拒绝"},
        {{"--style", "mixed-markup"}, "今日模式"},
        {{"--today=yes"}, "不带值"},
        {{"--today", "--plain-port", "-1"}, "明文端口"},
        {{"--rate-per-address", "-1"}, "速率"},
        {{"--burst-per-address", "x"}, "--burst-per-address"},
        {{"--bogus"}, "未知选项"},
        {{"--seed"}, "缺少值"},
        {{"--blank-rate", "2"}, "空白页率"},
        {{"--share", "乙=甲"}, "吧名=来源吧名:N"},
        {{"--share", "乙=乙:3"}, "自己"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Process server(c.args);
        std::string errors;
        // These processes never print a port, so stderr closes only when they exit, and
        // WaitForExit can read it whole.
        EXPECT_EQ(server.WaitForExit(errors), 2);
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    }
}

// --today serves HTTPS: the first line gives the secure port and the second a plain port whose
// answers point to it.
TEST(FakeForumProcessTest, TodayServesHttpsWithTheTestCertificateAndAPlainPort) {
    Process server({"--today", "--forum", "甲=30", "--closed-forum", "乙", "--style",
                    "mixed-markup", "--refuse", "1", "--refuse-all", "--share", "丙=甲:24"});
    std::string line = server.ReadLine();
    ASSERT_TRUE(line.starts_with("port ")) << line;
    const std::string port = line.substr(5);
    line = server.ReadLine();
    ASSERT_TRUE(line.starts_with("plain-port ")) << line;
    httplib::Client plain("127.0.0.1", std::stoi(line.substr(11)));
    // The plain port answers with a redirect to the same path on the HTTPS port; httplib's client
    // does not follow redirects by default, so the Location can be checked.
    httplib::Result redirect = plain.Get("/Soft_Notice.txt");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->get_header_value("Location"),
              "https://127.0.0.1:" + port + "/Soft_Notice.txt");

    httplib::Client client("https://127.0.0.1:" + port);
    // The test CA must be given, because the client verifies the server's certificate against it.
    client.set_ca_cert_path(ZELVOR_TEST_CA_DIR "/ca.pem");
    // The one refusal falls on a home page.
    httplib::Result refused = client.Get("/home/main?id=tb.1.00000000.x");
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 302);
    // Today's pages must carry both name links and id links, as the mixed-markup style mixes the
    // two.
    httplib::Result page = client.Get("/bawu2/platform/listMemberInfo?word=%E7%94%B2&ie=utf-8");
    ASSERT_TRUE(page);
    for (const char* part : {"共2页", "/home/main?un=", "/home/main?id=tb.1."}) {
        EXPECT_NE(page->body.find(part), std::string::npos) << part;
    }
    httplib::Result closed = client.Get("/bawu2/platform/listMemberInfo?word=%E4%B9%99&ie=utf-8");
    ASSERT_TRUE(closed);
    EXPECT_NE(closed->body.find("本吧暂不开放"), std::string::npos);
    // 丙 keeps its 500 members, the first of them 甲's; the third has no name, so the mix leaves
    // it in today's markup.
    httplib::Result sharing = client.Get("/bawu2/platform/listMemberInfo?word=%E4%B8%99&ie=utf-8");
    ASSERT_TRUE(sharing);
    // 500 members at 24 per page round up to 21 pages.
    EXPECT_NE(sharing->body.find("共21页"), std::string::npos);
    // The portrait of 甲's third member must appear in an id link on 丙's page.
    const std::string portrait = zelvor::fake_forum::MakeTodayMembers("甲", 3, 1)[2].portrait;
    EXPECT_NE(sharing->body.find("/home/main?id=" + portrait), std::string::npos);
    server.Signal(SIGTERM);
    std::string errors;
    EXPECT_EQ(server.WaitForExit(errors), 0);

    // An unreadable certificate is a startup failure with status 1, unlike bad options, which give
    // 2. Read appends, so errors still holds whatever the first server wrote.
    Process unreadable({"--today", "--cert", ZELVOR_TEST_CA_DIR "/no-such.pem"});
    EXPECT_EQ(unreadable.WaitForExit(errors), 1);
    EXPECT_NE(errors.find("证书"), std::string::npos) << errors;
}

}  // namespace
