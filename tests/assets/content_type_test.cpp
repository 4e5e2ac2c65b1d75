// Content types and request-path decoding, each a table of cases.
#include "content_type.h"
#include "request_path.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrelle {
namespace {

// The span borrows the string's storage, so the string must outlive it. The length comes from
// size(), which keeps zero bytes inside the text.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Rows where suffix and signature disagree carry the proof: "/photo.dat" with JPEG bytes must give
// image/jpeg, and "/doc.js" with PDF bytes application/pdf. "/broken.mp4" shows the reverse path:
// its text has no signature, so the suffix decides.
TEST(ContentType, SignatureWinsOverSuffixExceptForSvg) {
    using namespace std::string_literals;
    struct Case {
        std::string path;
        std::string bytes;
        std::string_view expected;
    };
    // The s suffix is needed because several signatures contain zero bytes: "\0\0\1\0\1\0"s has
    // six bytes, while a plain literal would end at the first zero and give an empty string. The
    // MP4 and MOV literals are split because "f" is a hex digit and would otherwise be read as
    // part of the \x escape before it.
    const Case cases[] = {
        {"/favicon.png", "\x89PNG\r\n\x1A\n...."s, "image/png"},
        {"/photo.dat", "\xFF\xD8\xFF\xE0 jfif"s, "image/jpeg"},
        {"/a.gif", "GIF89a.."s, "image/gif"},
        {"/a.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"/a.wav", "RIFF\x10\0\0\0WAVEfmt "s, "audio/wav"},
        {"/favicon.ico", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
        {"/f.woff", "wOFF...."s, "font/woff"},
        {"/f.woff2", "wOF2...."s, "font/woff2"},
        {"/f.ttf", "\0\1\0\0\0\x10"s, "font/ttf"},
        {"/f.otf", "OTTO...."s, "font/otf"},
        {"/doc.js", "%PDF-1.7"s, "application/pdf"},
        {"/a.zip", "PK\3\4...."s, "application/zip"},
        {"/a.gz", "\x1F\x8B\x08\0"s, "application/gzip"},
        {"/a.mp4",
         "\0\0\0\x18"
         "ftypisom...."s,
         "video/mp4"},
        {"/a.mov",
         "\0\0\0\x14"
         "ftypqt  ...."s,
         "video/quicktime"},
        {"/a.webm", "\x1A\x45\xDF\xA3...."s, "video/webm"},
        {"/a.ogg", "OggS\0\2"s, "audio/ogg"},
        {"/a.mp3", "ID3\4\0"s, "audio/mpeg"},
        // Signatures are not checked for ".svg", so the suffix decides even over PNG bytes.
        {"/logo.svg", "\x89PNG\r\n\x1A\n...."s, "image/svg+xml"},
        // Text with no signature: the suffix table, "text/html" for anything it does not list.
        {"/assets/app.js", "export {};"s, "text/javascript"},
        {"/m.mjs", "export {};"s, "text/javascript"},
        {"/s.css", ":root{}"s, "text/css"},
        {"/s.less", "a{}"s, "text/css"},
        {"/s.sass", "a"s, "text/css"},
        {"/s.styl", "a"s, "text/css"},
        {"/index.html", "<!doctype html>"s, "text/html"},
        {"/d.json", "{}"s, "application/json"},
        {"/d.jsonld", "{}"s, "application/ld+json"},
        {"/robots.txt", "\n"s, "text/plain"},
        {"/t.csv", "a,b"s, "text/csv"},
        {"/d.rtf", "{\\rtf1"s, "application/rtf"},
        {"/d.bin", "\x01\x02"s, "application/octet-stream"},
        {"/broken.mp4", "not a movie"s, "video/mp4"},
        {"/site.webmanifest", "{\"name\":\"x\"}"s, "text/html"},
        {"/browserconfig.xml", "<?xml version=\"1.0\"?>"s, "text/html"},
        {"/.well-known/apple-app-site-association", "{}"s, "text/html"},
        {"/noext", ""s, "text/html"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path, bytes_of(c.bytes)), c.expected) << c.path;
}

TEST(ContentType, ShortFilesMatchNoSignature) {
    using namespace std::string_literals;
    // The lengths are 0, 3, 4 and 8. The last input ends right after "ftyp", where the brand would
    // start, so a match must not depend on bytes past the end.
    for (const std::string& bytes : {""s, "\x89PN"s, "RIFF"s, "\0\0\0\0ftyp"s}) {
        EXPECT_FALSE(sniff_content_type(bytes_of(bytes)).has_value()) << bytes.size();
    }
}

// The rows fix the order of the steps: one slash is dropped at each end, then escapes are decoded,
// then invalid UTF-8 is replaced. "//" therefore ends up empty and, unlike "" and "/", does not
// become index.html.
TEST(RequestPath, MapsRequestsToAssetNames) {
    struct Case {
        std::string_view request;
        // An owning string is used so that the "/%00" row can expect a single zero byte.
        std::string expected;
    };
    // Malformed escapes such as "%zz" stay as written, and decoded ".." segments are kept in the
    // name, not resolved.
    const Case cases[] = {
        {"", "index.html"},
        {"/", "index.html"},
        {"/auth", "auth"},
        {"/auth/", "auth"},
        {"/auth//", "auth/"},  // only one trailing "/" is dropped
        {"/docs/space%20name.txt", "docs/space name.txt"},
        {"/docs/%C3%BCn%C3%AF.txt", "docs/\xC3\xBCn\xC3\xAF.txt"},
        {"/a%2Fb", "a/b"},
        {"/a%2f", "a/"},  // the trailing "/" is dropped before decoding, not after
        {"/%", "%"},
        {"/100%", "100%"},
        {"/%zz%4", "%zz%4"},
        {"/%2", "%2"},
        {"/%FF.js", "\xEF\xBF\xBD.js"},                          // a byte that never starts UTF-8
        {"/%C3", "\xEF\xBF\xBD"},                                // a sequence cut short
        {"/%E2%82", "\xEF\xBF\xBD"},                             // one replacement for the maximal subpart
        {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong "/" is two invalid bytes
        {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"/%00", std::string(1, '\0')},
        {"/%2e%2e/outside.txt", "../outside.txt"},
        {"//", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_name_for_request(c.request), c.expected) << c.request;
}

TEST(RequestPath, RawInvalidUtf8IsReplacedToo) {
    // The literals are split because "b" is a hex digit and would extend the \x80 escape.
    EXPECT_EQ(utf8_lossy("a\x80"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // F4 90 would start a code point above U+10FFFF, so 90 cannot continue F4 and each of the four
    // bytes gets its own replacement. The next check shows a complete three-byte sequence passing
    // unchanged.
    EXPECT_EQ(utf8_lossy("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

}  // namespace
}  // namespace ostrelle
