/*
 * Checks how links reach the app: picked from the command line by scheme, handed from a later
 * launch to the running instance over a Unix socket, then emitted to the page and kept as the
 * current link until taken. The socket tests play both launches in one process by calling
 * SingleInstance::acquire repeatedly on the same path. The first call becomes the owner and passes
 * what it receives to DeepLinks, which forwards it to a recording app. A newer delivery replaces
 * the current links, and taking them clears them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "deep_link/deep_link.h"
#include "deep_link/single_instance.h"

namespace ostrelle::plugins {
namespace {

namespace fs = std::filesystem;
// Schemes are given by bare name, without the colon and slashes.
const std::vector<std::string> kSchemes{"ostrelle"};

// The event list is public and read without the lock, so tests that expect links over the socket
// must call wait_for before they look at it.
class RecordingApp : public AppHandle {
public:
    Result<void> emit(std::string_view event, std::string payload) override {
        std::lock_guard lock(m_mutex);
        events.emplace_back(std::string(event), std::move(payload));
        m_changed.notify_all();
        return {};
    }
    // Returns at once if enough events are already there, so an emit that came before the call is
    // not missed. Gives false after 10 s.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    }
    std::vector<std::pair<std::string, std::string>> events;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// The scheme is compared without regard to case, but the link keeps its spelling and place in the
// order. A longer scheme that merely begins with ours does not count, and a line break inside a
// link rules it out.
TEST(DeepLinkArguments, OnlyLinksOfOurSchemeAreTaken) {
    std::vector<std::string> arguments{"--flag",
                                       "ostrelle://apply-custom-token/abc",
                                       "https://example.com",
                                       "OSTRELLE://x",
                                       "ostrellex://y",
                                       "ostrelle://bad\nline",
                                       "/tmp/file"};
    EXPECT_EQ(links_from_arguments(arguments, kSchemes),
              (std::vector<std::string>{"ostrelle://apply-custom-token/abc", "OSTRELLE://x"}));
    // The prefix adds 11 bytes to a text already at the limit, so the whole link is too long.
    EXPECT_FALSE(is_scheme_link("ostrelle://" + std::string(kMaxLinkBytes, 'a'), kSchemes));
    auto schemes = parse_deep_link_schemes(R"({"desktop":{"schemes":["ostrelle"]}})");
    ASSERT_TRUE(schemes.ok());
    EXPECT_EQ(schemes.value(), kSchemes);
    EXPECT_FALSE(parse_deep_link_schemes(R"({"desktop":{"schemes":[]}})").ok());
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // The path has to stay short, because a Unix socket address has room for only about a
        // hundred bytes.
        m_folder = fs::temp_directory_path() / ("ostrelle-si-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_socket = m_folder / "app.sock";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    fs::path m_socket;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsLinksToTheFirstOnce) {
    auto app = std::make_shared<RecordingApp>();
    DeepLinks links(kSchemes, app);
    // The callback holds a reference to links, so links must be declared before the instance:
    // locals are destroyed in reverse order, and the instance has to go first.
    auto first = SingleInstance::acquire(m_socket, {}, [&](std::vector<std::string> got) { (void)links.receive(got); });
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(first.value()));
    EXPECT_TRUE(links.take_current().is_null());

    // The path already has an owner, so this launch should hand off its links and needs no
    // callback of its own.
    auto second = SingleInstance::acquire(m_socket, {"ostrelle://apply-custom-token/abc"}, nullptr);
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE(std::holds_alternative<HandedOff>(second.value()));
    // The links may arrive after acquire has returned. Waiting here also makes sure that the first
    // event is recorded before the third launch sends its own.
    ASSERT_TRUE(app->wait_for(1));
    // The foreign address is dropped on the way, so the second event holds one link.
    auto third = SingleInstance::acquire(m_socket, {"ostrelle://other", "https://not-ours"}, nullptr);
    ASSERT_TRUE(third.ok());
    ASSERT_TRUE(app->wait_for(2));
    EXPECT_EQ(app->events[0], std::make_pair(std::string("deep-link://new-url"),
                                             std::string(R"(["ostrelle://apply-custom-token/abc"])")));
    EXPECT_EQ(app->events[1].second, R"(["ostrelle://other"])");
    // Emitted and kept as current for a page that was not listening; taken once.
    EXPECT_EQ(links.take_current(), nlohmann::json({"ostrelle://other"}));
    EXPECT_TRUE(links.take_current().is_null());
    EXPECT_EQ(app->events.size(), 2u);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedInstanceIsTakenOver) {
    // A socket file with nobody listening, as a killed instance leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, m_socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a bound Unix socket does not remove its file, so the path is still taken although
    // nobody answers on it. A plain bind to it would fail.
    ASSERT_TRUE(fs::exists(m_socket));
    auto next = SingleInstance::acquire(m_socket, {"ostrelle://x"}, nullptr);
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(next.value()));
}

TEST_F(SingleInstanceTest, LaunchLinksAreCurrentButNotEmitted) {
    auto app = std::make_shared<RecordingApp>();
    DeepLinks links(kSchemes, app);
    links.set_launch_links({"ostrelle://apply-custom-token/t", "--x"});
    EXPECT_TRUE(app->events.empty());
    // Links of other schemes are no error; they cause no event and leave the waiting launch link
    // in place.
    EXPECT_TRUE(links.receive({"https://example.com"}).ok());
    EXPECT_TRUE(app->events.empty());
    // The page that takes the launch link is the only one to get it: a reloaded page asks again
    // and must not sign in with it a second time.
    EXPECT_EQ(links.take_current(), nlohmann::json({"ostrelle://apply-custom-token/t"}));
    EXPECT_TRUE(links.take_current().is_null());
}

TEST_F(SingleInstanceTest, ALinkThatIsNotUtf8IsHandedOnWithReplacementCharacters) {
    auto app = std::make_shared<RecordingApp>();
    DeepLinks links(kSchemes, app);
    auto first = SingleInstance::acquire(m_socket, {}, [&](std::vector<std::string> got) { (void)links.receive(got); });
    ASSERT_TRUE(first.ok()) << first.error().message;

    // The byte E9 opens a sequence of three bytes in UTF-8 and nothing follows it, so the text is
    // invalid. It must be repaired before it becomes JSON, since nlohmann::json by default throws
    // when it serializes invalid UTF-8. The expected EF BF BD is the replacement character U+FFFD.
    auto second = SingleInstance::acquire(m_socket, {"ostrelle://apply-custom-token/caf\xE9"}, nullptr);
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE(std::holds_alternative<HandedOff>(second.value()));
    ASSERT_TRUE(app->wait_for(1));
    EXPECT_EQ(app->events[0].second, "[\"ostrelle://apply-custom-token/caf\xEF\xBF\xBD\"]");
}

}  // namespace
}  // namespace ostrelle::plugins
