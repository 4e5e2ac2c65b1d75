// Writes that fail part way: the durable file helpers and the object store keep what was stored before
// and leave nothing behind. A failing write comes from a file size limit (the process's own, so no
// disk needs filling) or from /dev/full, which refuses every write as a full disk does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>

#include "codec.h"
#include "durable_file.h"
#include "object_store.h"

namespace ostrelle::service {
namespace {

// Files grow to at most `bytes` while it lives; a write past that fails with EFBIG instead of raising
// SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

class DurableStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path() / ("durable-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }
    std::filesystem::path stage(ObjectStore& store, const std::string& bytes) {
        auto file = store.staging_file();
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::filesystem::path m_root;
};

TEST_F(DurableStoreTest, AFailedWriteKeepsTheFileAsItWasAndLeavesNoTemporary) {
    const auto file = m_root / "kept.json";
    ASSERT_TRUE(replace_file(file, "before"));
    struct Case {
        const char* what;
        Written<> (*write)(const std::filesystem::path&);
    } cases[] = {
        {"a replacement", [](const std::filesystem::path& kept) { return replace_file(kept, std::string(64, 'x')); }},
        {"a new file",
         [](const std::filesystem::path& kept) {
             return write_new_file(kept.parent_path() / "new.bin", std::string(64, 'x'));
         }},
        {"an append",
         [](const std::filesystem::path& kept) {
             return append_to_file(kept.parent_path() / "appended.bin", std::string(64, 'x'));
         }},
    };
    for (const auto& c : cases) {
        Written<> written;
        {
            const FileSizeLimit limit(16);
            written = c.write(file);
        }
        ASSERT_FALSE(written) << c.what;
        EXPECT_EQ(written.error().fault, WriteFault::Failed) << c.what;
        EXPECT_NE(written.error().message.find("File too large"), std::string::npos) << written.error().message;
        EXPECT_EQ(read_all(file), "before") << c.what;
    }
    // The append leaves its cut-off file for the caller to discard; nothing else is left.
    EXPECT_EQ(names_in(m_root), (std::set<std::string>{"appended.bin", "kept.json"}));
}

TEST(DurableFile, AFullDiskIsToldApartFromOtherFaults) {
    auto full = append_to_file("/dev/full", "x");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().fault, WriteFault::DiskFull) << full.error().message;
    auto missing = write_new_file("/nonexistent-folder/file", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().fault, WriteFault::Failed);
}

TEST_F(DurableStoreTest, AStoreWriteThatFailsKeepsTheObjectItReplacesAndItsMetadata) {
    ObjectStore store(m_root);
    ASSERT_TRUE(store.prepare());
    auto first = store.commit("bucket", "notes/a.txt", stage(store, "first"), {{"metadata", {{"v", "1"}}}}, "alice");
    ASSERT_TRUE(first) << first.error().message;
    const auto objects = names_in(m_root / "objects");
    const auto new_bytes = stage(store, "second");
    {
        // Room for the staged bytes, none for a metadata file.
        const FileSizeLimit limit(64);
        EXPECT_FALSE(store.commit("bucket", "notes/a.txt", new_bytes, nlohmann::json::object(), "alice"));
        auto changed = store.update_metadata("bucket", "notes/a.txt", {{"metadata", {{"v", "2"}}}});
        ASSERT_TRUE(changed.has_value());
        EXPECT_FALSE(*changed);
    }
    const auto found = store.find("bucket", "notes/a.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(read_all(found->data_file), "first");
    EXPECT_EQ(found->metadata, first.value());
    EXPECT_EQ(names_in(m_root / "objects"), objects) << "no new data or temporary file is left";
    EXPECT_TRUE(names_in(m_root / "staging").empty()) << "the staged bytes are used up";
}

TEST_F(DurableStoreTest, AStartDropsWhatNoObjectHoldsAndKeepsObjectsStoredBefore) {
    {
        ObjectStore store(m_root);
        ASSERT_TRUE(store.prepare());
        ASSERT_TRUE(store.commit("bucket", "kept", stage(store, "kept"), nlohmann::json::object(), "alice"));
        ASSERT_TRUE(store.commit("bucket", "deleted", stage(store, "deleted"), nlohmann::json::object(), "alice"));
    }
    const auto objects = m_root / "objects";
    const std::string kept = sha256_hex("bucket\nkept");
    const std::string deleted = sha256_hex("bucket\ndeleted");
    const std::string earlier = sha256_hex("bucket\nearlier");
    const std::string unreadable = sha256_hex("bucket\nunreadable");
    // What interrupted writes leave: staged bytes, a temporary metadata file, bytes whose metadata never
    // got into place, and the bytes of an object whose metadata file is gone.
    std::ofstream(m_root / "staging" / "upload") << "half an upload";
    std::ofstream(objects / (kept + ".json.tmp-1")) << "{";
    std::ofstream(objects / (kept + ".orphan.bin")) << "never committed";
    std::filesystem::remove(objects / (deleted + ".json"));
    // An object stored before metadata named its data file, and one whose metadata cannot be read.
    std::ofstream(objects / (earlier + ".json"))
        << R"({"name":"earlier","bucket":"bucket","size":"7","x-ostrelle-uploader":"bob"})";
    std::ofstream(objects / (earlier + ".bin")) << "earlier";
    std::ofstream(objects / (unreadable + ".json")) << "{not json";
    std::ofstream(objects / (unreadable + ".bin")) << "kept until it can be read";

    ObjectStore store(m_root);
    ASSERT_TRUE(store.prepare());
    EXPECT_TRUE(names_in(m_root / "staging").empty());
    std::set<std::string> left;
    for (const auto& name : names_in(objects))
        left.insert(name.substr(0, name.find('.')) + name.substr(name.rfind('.')));
    EXPECT_EQ(left, (std::set<std::string>{kept + ".json", kept + ".bin", earlier + ".json", earlier + ".bin",
                                           unreadable + ".json", unreadable + ".bin"}));
    EXPECT_EQ(names_in(objects).size(), 6u);
    EXPECT_EQ(read_all(store.find("bucket", "kept")->data_file), "kept");
    const auto before = store.find("bucket", "earlier");
    ASSERT_TRUE(before);
    EXPECT_EQ(read_all(before->data_file), "earlier");
    EXPECT_EQ(before->uploader, "bob");
    // Replacing it moves it to a data file of its own and drops the old one.
    ASSERT_TRUE(store.commit("bucket", "earlier", stage(store, "replaced"), nlohmann::json::object(), "bob"));
    EXPECT_EQ(read_all(store.find("bucket", "earlier")->data_file), "replaced");
    EXPECT_FALSE(std::filesystem::exists(objects / (earlier + ".bin")));
}

}  // namespace
}  // namespace ostrelle::service
