// Storage rules, stored types and the on-disk object store.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "media_type.h"
#include "object_store.h"
#include "settings.h"
#include "storage_rules.h"

namespace ostrelle::service {
namespace {

// Members are fixed here; the SQLite-backed source is exercised through the running server.
class FixedMembers final : public Membership {
public:
    Result<bool> is_member(const std::string& organization, const std::string& uid) override {
        return m_members.count({organization, uid}) > 0;
    }
    Result<bool> is_owner(const std::string& organization, const std::string& uid) override {
        return m_owners.count({organization, uid}) > 0;
    }
    std::set<std::pair<std::string, std::string>> m_members{{"org1", "alice"}, {"org1", "bob"}, {"org1", "olga"}};
    std::set<std::pair<std::string, std::string>> m_owners{{"org1", "olga"}};
};

TEST(MediaType, OnlyOnePictureOrVideoTypeFromTheListIsShownInline) {
    struct Case {
        const char* declared;
        const char* stored;
        bool inline_shown;
    } cases[] = {
        {"image/jpeg", "image/jpeg", true},
        {" IMAGE/PNG ; charset=binary", "image/png", true},
        {"video/quicktime", "video/quicktime", true},
        {"video/mp4; codecs=\"avc1.42E01E\"", "video/mp4", true},
        // A browser reads a list by its last type, so a list is no type at all.
        {"image/png, text/html", "application/octet-stream", false},
        {"image/png,image/svg+xml", "application/octet-stream", false},
        {"video/mp4, text/html", "application/octet-stream", false},
        {"image/x-icon;,text/html", "application/octet-stream", false},
        {"image/x-icon", "image/x-icon", true},
        {"image/svg+xml", "image/svg+xml", false},
        {"text/html", "text/html", false},
        {"Text/Plain; charset=utf-8", "text/plain; charset=utf-8", false},
        {"image/png\r\nX-Other: 1", "application/octet-stream", false},
        {"image / png", "application/octet-stream", false},
        {"image/", "application/octet-stream", false},
        {"png", "application/octet-stream", false},
        {"", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        const std::string stored = stored_content_type(c.declared);
        EXPECT_EQ(stored, c.stored) << c.declared;
        EXPECT_EQ(shown_inline(stored), c.inline_shown) << c.declared;
        EXPECT_EQ(stored_content_type(stored), stored) << c.declared << ": a stored type stays as it is";
    }
}

TEST(StorageRules, WritesFollowTheOrganizationRules) {
    FixedMembers members;
    const std::optional<std::string> alice = "alice", carol = "carol", olga = "olga", nobody;
    struct Case {
        const char* label;
        std::optional<std::string> uid;
        const char* name;
        std::uint64_t size;
        Verdict verdict;
    } cases[] = {
        {"own post", alice, "organizations/org1/posts/alice/u-a.jpg", 10, Verdict::Allowed},
        {"exactly 100 MB", alice, "organizations/org1/posts/alice/u-a.mp4", kMaxObjectBytes, Verdict::Allowed},
        {"user icon", alice, "organizations/org1/userIcons/u-me.png", 10, Verdict::Allowed},
        {"organization icon by an owner", olga, "organizations/org1/organizationIcons/u-logo.png", 10,
         Verdict::Allowed},
        {"organization icon of exactly 5 MB", olga, "organizations/org1/organizationIcons/u-logo.png", kMaxIconBytes,
         Verdict::Allowed},
        {"organization icon by a member", alice, "organizations/org1/organizationIcons/u-logo.png", 10,
         Verdict::Refused},
        {"organization icon over 5 MB", olga, "organizations/org1/organizationIcons/u-logo.png", kMaxIconBytes + 1,
         Verdict::Refused},
        {"user icon over 5 MB", alice, "organizations/org1/userIcons/u-me.png", kMaxIconBytes + 1, Verdict::Allowed},
        {"not signed in", nobody, "organizations/org1/posts/alice/u-a.jpg", 10, Verdict::Refused},
        {"another user's posts", alice, "organizations/org1/posts/bob/u-a.jpg", 10, Verdict::Refused},
        {"not a member", carol, "organizations/org1/userIcons/u-me.png", 10, Verdict::Refused},
        {"other organization", alice, "organizations/org2/posts/alice/u-a.jpg", 10, Verdict::Refused},
        {"over 100 MB", alice, "organizations/org1/posts/alice/u-a.mp4", kMaxObjectBytes + 1, Verdict::Refused},
        {"outside organizations", alice, "public/u-a.jpg", 10, Verdict::Refused},
        {"unknown folder", alice, "organizations/org1/secrets/u-a.jpg", 10, Verdict::Refused},
        {"nested post", alice, "organizations/org1/posts/alice/x/u-a.jpg", 10, Verdict::Refused},
        {"traversal", alice, "organizations/org2/../org1/posts/alice/u.jpg", 10, Verdict::BadName},
        {"dot segment", alice, "organizations/org1/posts/alice/./u.jpg", 10, Verdict::BadName},
        {"empty segment", alice, "organizations//org1/posts/alice/u.jpg", 10, Verdict::BadName},
        {"control character", alice, "organizations/org1/posts/alice/u\n.jpg", 10, Verdict::BadName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_write(c.uid, c.name, c.size, members).verdict, c.verdict) << c.label;
    }
}

TEST(StorageRules, AnOrganizationIconIsAPictureShownInline) {
    struct Case {
        const char* name;
        const char* declared;
        Verdict verdict;
    } cases[] = {
        {"organizations/org1/organizationIcons/u-logo.png", "image/png", Verdict::Allowed},
        {"organizations/org1/organizationIcons/u-logo.jpg", "IMAGE/JPEG", Verdict::Allowed},
        {"organizations/org1/organizationIcons/u-logo.webp", "image/webp", Verdict::Allowed},
        {"organizations/org1/organizationIcons/u-logo.svg", "image/svg+xml", Verdict::Refused},
        {"organizations/org1/organizationIcons/u-logo.heic", "image/heic", Verdict::Refused},
        {"organizations/org1/organizationIcons/u-logo.mp4", "video/mp4", Verdict::Refused},
        {"organizations/org1/organizationIcons/u-logo.html", "text/html", Verdict::Refused},
        {"organizations/org1/organizationIcons/u-logo", "image/png, text/html", Verdict::Refused},
        {"organizations/org1/organizationIcons/u-logo", "", Verdict::Refused},
        {"organizations/org1/posts/alice/u-a.txt", "text/plain", Verdict::Allowed},
        {"organizations/org1/userIcons/u-me.mp4", "video/mp4", Verdict::Allowed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_content_type(c.name, stored_content_type(c.declared)).verdict, c.verdict)
            << c.name << " as " << c.declared;
    }
}

TEST(StorageRules, OnlyTheUploaderOrAnOwnerOfTheLogoReplacesAnObject) {
    FixedMembers members;
    struct Case {
        const char* label;
        const char* uid;
        const char* name;
        const char* uploader;
        Verdict verdict;
    } cases[] = {
        {"own photo", "alice", "organizations/org1/userIcons/u-me.png", "alice", Verdict::Allowed},
        {"another member's photo", "bob", "organizations/org1/userIcons/u-me.png", "alice", Verdict::Refused},
        {"an owner and another member's photo", "olga", "organizations/org1/userIcons/u-me.png", "alice",
         Verdict::Refused},
        {"own logo", "bob", "organizations/org1/organizationIcons/u-logo.png", "bob", Verdict::Allowed},
        {"another member's logo", "bob", "organizations/org1/organizationIcons/u-logo.png", "alice", Verdict::Refused},
        {"an owner and a member's logo", "olga", "organizations/org1/organizationIcons/u-logo.png", "alice",
         Verdict::Allowed},
        {"own post", "alice", "organizations/org1/posts/alice/u-a.jpg", "alice", Verdict::Allowed},
        {"photo stored before uploaders were kept", "alice", "organizations/org1/userIcons/u-me.png", "",
         Verdict::Refused},
        {"logo stored before uploaders were kept, owner", "olga", "organizations/org1/organizationIcons/u-l.png", "",
         Verdict::Allowed},
        {"logo stored before uploaders were kept, member", "bob", "organizations/org1/organizationIcons/u-l.png", "",
         Verdict::Refused},
        {"post stored before uploaders were kept", "alice", "organizations/org1/posts/alice/u-a.jpg", "",
         Verdict::Allowed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_replace(c.uid, c.name, c.uploader, members).verdict, c.verdict) << c.label;
    }
}

TEST(StorageRules, ReadsNeedAMember) {
    FixedMembers members;
    EXPECT_EQ(check_read(std::string("bob"), "organizations/org1/posts/alice/u.jpg", members).verdict,
              Verdict::Allowed);
    EXPECT_EQ(check_read(std::string("carol"), "organizations/org1/posts/alice/u.jpg", members).verdict,
              Verdict::Refused);
    EXPECT_EQ(check_read(std::nullopt, "organizations/org1/posts/alice/u.jpg", members).verdict, Verdict::Refused);
}

class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() / ("object-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    std::filesystem::path stage(ObjectStore& store, const std::string& bytes) {
        auto file = store.staging_file();
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::filesystem::path m_root;
};

TEST_F(ObjectStoreTest, ObjectsSurviveANewStoreAndNamesNeverLeaveTheRoot) {
    const std::string name = "organizations/org1/../../../../tmp/escape";
    std::string token;
    {
        ObjectStore store(m_root);
        ASSERT_TRUE(store.prepare());
        auto stored = store.commit("bucket", name, stage(store, "hello"), {{"contentType", "text/plain"}}, "alice");
        ASSERT_TRUE(stored) << stored.error().message;
        token = stored.value()["downloadTokens"];
        EXPECT_EQ(stored.value()["size"], "5");
        EXPECT_EQ(stored.value()["md5Hash"], "XUFAKrxLKna5cZ2REBfFkg==");
        EXPECT_FALSE(stored.value().contains("x-ostrelle-uploader")) << "the uploader is not part of the resource";
    }
    ObjectStore reopened(m_root);
    const auto found = reopened.find("bucket", name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->metadata["downloadTokens"], token);
    EXPECT_EQ(found->metadata["contentType"], "text/plain");
    EXPECT_EQ(found->size, 5u);
    EXPECT_EQ(found->uploader, "alice");
    EXPECT_FALSE(found->metadata.contains("x-ostrelle-uploader"));
    ASSERT_TRUE(reopened.update_metadata("bucket", name, {{"contentType", "image/png"}}));
    EXPECT_EQ(reopened.find("bucket", name)->uploader, "alice") << "a metadata change keeps the uploader";
    // Replacing the bytes keeps the address handed out before.
    auto replaced =
        reopened.commit("bucket", name, stage(reopened, "hello again"), {{"contentType", "text/plain"}}, "alice");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced.value()["downloadTokens"], token);
    EXPECT_EQ(replaced.value()["size"], "11");
    EXPECT_EQ(found->data_file.parent_path(), m_root / "objects") << "the name is a key, not a path";
    EXPECT_FALSE(reopened.find("other-bucket", name)) << "buckets are separate";
    EXPECT_TRUE(reopened.remove("bucket", name).value());
    EXPECT_FALSE(reopened.find("bucket", name));
}

TEST(StorageSettings, TheServedBucketIsTheProjectsUnlessTheSettingsNameOne) {
    const auto file = std::filesystem::temp_directory_path() / ("storage-settings-" + std::to_string(::getpid()));
    const std::string keys = R"("ai":{"signature":"s"},"search":{"parentKey":"p","adminKey":"a"})";
    const struct {
        std::string settings;
        const char* bucket;
    } cases[] = {
        {R"({"projectId":"team-one",)" + keys + "}", "team-one.appspot.com"},
        {R"({"projectId":"team-one","storage":{"bucket":"files.example"},)" + keys + "}", "files.example"},
        {"{" + keys + "}", "demo-ostrelle.appspot.com"},
    };
    for (const auto& c : cases) {
        std::ofstream(file) << c.settings;
        const auto loaded = load_settings(file);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(loaded.value().bucket, c.bucket) << c.settings;
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace ostrelle::service
