/*
 * Drives an event hub through its own command table and checks what reaches its listeners. The
 * tests register listeners with the "listen" command, raise events either natively through
 * hub.emit or through the "emit" and "emit_to" commands, and then read the deliveries that the
 * fixture recorded as parsed JSON.
 */
#include <gtest/gtest.h>

#include "events/event_hub.h"

namespace ostrelle::shell {
namespace {

class EventHubTest : public ::testing::Test {
protected:
    // The callback fills delivered, a member constructed after the hub, so no event may be emitted
    // until the fixture is complete.
    EventHub hub{[this](std::int64_t handler, const std::string& argument) {
        delivered.emplace_back(handler, Json::parse(argument));
    }};
    CommandTable commands = hub.commands();
    std::vector<std::pair<std::int64_t, Json>> delivered;

    // The lookup result is dereferenced unchecked, so name must be a command the table holds.
    Result<Json> run(const char* name, Json args) {
        return commands.find(name)->body({name, std::move(args), "main", OriginKind::local});
    }
};

TEST_F(EventHubTest, ListenersReceiveEventIdAndPayload) {
    auto id = run("listen", {{"event", "audio_chunk"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
    ASSERT_TRUE(id.ok());
    hub.emit("audio_chunk", "", R"({"chunk":[1,2],"timestamp":5,"source":"mic"})");
    hub.emit("other", "", "1");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, 7);
    EXPECT_EQ(delivered[0].second["event"], "audio_chunk");
    EXPECT_EQ(delivered[0].second["id"], id.value());
    EXPECT_EQ(delivered[0].second["payload"]["source"], "mic");
}

TEST_F(EventHubTest, UnlistenStopsDelivery) {
    auto id = run("listen", {{"event", "e"}, {"target", "main"}, {"handler", 1}}).value();
    ASSERT_TRUE(run("unlisten", {{"event", "e"}, {"eventId", id}}).ok());
    hub.emit("e", "", "null");
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(hub.listener_count(), 0u);
}

TEST_F(EventHubTest, PageEmitsReachPageListenersAndEmitToNarrowsByLabel) {
    ASSERT_TRUE(run("listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}).ok());
    ASSERT_TRUE(
        run("listen", {{"event", "ping"}, {"target", {{"kind", "Window"}, {"label", "other"}}}, {"handler", 2}}).ok());
    ASSERT_TRUE(run("emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}).ok());
    // A plain emit reaches both listeners, even the one whose target is the label "other".
    EXPECT_EQ(delivered.size(), 2u);
    delivered.clear();
    // Now the label counts: "Any" still matches "main", while "other" does not, which leaves
    // handler 1.
    ASSERT_TRUE(run("emit_to", {{"event", "ping"}, {"target", {{"kind", "Window"}, {"label", "main"}}}}).ok());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, 1);
    EXPECT_TRUE(delivered[0].second["payload"].is_null());
}

TEST_F(EventHubTest, RejectsBadArguments) {
    // In turn: a space in the name, an empty name, no handler, and a handler given as a string.
    for (const Json& args : {Json{{"event", "a b"}, {"handler", 1}}, Json{{"event", ""}, {"handler", 1}},
                             Json{{"event", "ok"}}, Json{{"event", "ok"}, {"handler", "1"}}}) {
        EXPECT_FALSE(run("listen", args).ok()) << args.dump();
    }
    EXPECT_FALSE(run("unlisten", {{"event", "e"}}).ok());
    EXPECT_TRUE(is_valid_event_name("deep-link://new-url"));
}

}  // namespace
}  // namespace ostrelle::shell
