/*
 * Answers page requests from a fixed table of texts, as HTML on the page and search routes and as
 * Markdown through the reader. Both forms meet in own_page, which picks a named page or builds a
 * search result, and hands back a bad query as text in a string the caller passes in. The reader
 * first splits the address it is given and goes on only if that address points back at this
 * server. Apart from its copy of the origin a handler keeps no state, and the page table is only
 * read once built.
 */
#include "web_reader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "codec.h"

namespace ostrelle::service {

namespace {

struct Page {
    std::string title;
    std::vector<std::string> paragraphs;
};

struct NamedPage {
    const char* name;
    const char* title;
    std::vector<const char*> paragraphs;
};

// Enough text for a tool round trip to quote back; the same for every run.
const std::vector<NamedPage>& pages() {
    // Built on the first call, once even if several server threads arrive together. The order here
    // is also the order of search results.
    static const std::vector<NamedPage> all = {
        {"welcome",
         "Welcome to the local web",
         {"This page is served by the local service, so the assistant can read a web page without leaving "
          "the machine.",
          "The team handbook and the weather page are the other pages here."}},
        {"handbook",
         "Team handbook",
         {"Daily updates go out before ten in the morning.", "Tasks move to review once their tests pass."}},
        {"weather",
         "Weather in Paris",
         {"Mild and cloudy, 14 degrees, light wind from the west.", "Rain is expected in the evening."}},
    };
    return all;
}

// A search query is one line of a chat message.
constexpr std::size_t kMaxQueryLength = 500;

// Text goes in unescaped, so the "[title](address)" lines from results_page become working links
// here, while html_of shows them as plain text.
std::string markdown_of(const Page& page) {
    std::string text = "# " + page.title + "\n";
    for (const auto& paragraph : page.paragraphs) text += "\n" + paragraph + "\n";
    return text;
}

std::string html_of(const Page& page) {
    // The title of a results page contains the caller's query, so it must be escaped in both
    // places; a query of "<b>" would otherwise become markup.
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + xml_escape(page.title) +
                       "</title></head><body><h1>" + xml_escape(page.title) + "</h1>";
    for (const auto& paragraph : page.paragraphs) html += "<p>" + xml_escape(paragraph) + "</p>";
    return html + "</body></html>";
}

std::optional<Page> named_page(std::string_view name) {
    for (const auto& page : pages()) {
        if (name == page.name) return Page{page.title, {page.paragraphs.begin(), page.paragraphs.end()}};
    }
    return std::nullopt;
}

// Expects lower-case words, since only the page text is lowered here. Matching is by substring, so
// "eat" finds "Weather"; with no words at all nothing matches.
bool mentions(const NamedPage& page, const std::vector<std::string>& words) {
    std::string text = to_lower(page.title);
    for (const char* paragraph : page.paragraphs) text += " " + to_lower(paragraph);
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return text.find(word) != std::string::npos; });
}

// The pages that mention a word of the query of three letters or more, in their fixed order.
Page results_page(const std::string& query, const std::string& base) {
    std::vector<std::string> words;
    const std::string lowered = to_lower(query);
    // With "is rain", the first piece ends at 2 and is too short; the next starts at 3, where no
    // further space is found, so min() clamps the end to 7 and "rain" is kept. Doubled spaces give
    // empty pieces, which the length test drops.
    for (std::size_t start = 0; start < lowered.size();) {
        const std::size_t end = std::min(lowered.find(' ', start), lowered.size());
        if (end - start >= 3) words.push_back(lowered.substr(start, end - start));
        start = end + 1;
    }
    Page page{"Results for " + query, {}};
    for (const auto& named : pages()) {
        if (mentions(named, words))
            page.paragraphs.push_back(std::string("[") + named.title + "](" + base + "/pages/" + named.name + ")");
    }
    if (page.paragraphs.empty()) page.paragraphs.push_back("No pages match.");
    return page;
}

// The first pair with the key wins, and the key is compared undecoded. For "a=1&q=rain+now" and
// "q" the second pair starts at 4 and decodes to "rain now", the final argument turning plus signs
// into spaces. A bare "q" gives an empty string rather than nullopt.
std::optional<std::string> query_parameter(std::string_view query, std::string_view key) {
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key)
            return httplib::detail::decode_url(
                std::string(equals == std::string_view::npos ? "" : pair.substr(equals + 1)), true);
        start = end + 1;
    }
    return std::nullopt;
}

struct Address {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;
    std::string path;
    std::string query;
};

std::optional<Address> parse_address(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    Address address{to_lower(text.substr(0, colon)), {}, 0, {}, {}};
    text.remove_prefix(colon + 3);
    const std::size_t authority_end = std::min(text.find_first_of("/?#"), text.size());
    const std::string_view authority = text.substr(0, authority_end);
    const std::size_t port_colon = authority.rfind(':');
    address.host = to_lower(authority.substr(0, port_colon));
    address.port = address.scheme == "https" ? 443 : 80;
    if (port_colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(port_colon + 1);
        // std::stoi throws on text without digits and on overflow; requiring one to five digits
        // rules out both. "host:" with nothing after the colon is refused.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        address.port = std::stoi(std::string(digits));
    }
    text.remove_prefix(authority_end);
    // The fragment goes first, so a question mark behind "#" does not start a query.
    const std::string_view without_fragment = text.substr(0, text.find('#'));
    const std::size_t question = without_fragment.find('?');
    address.path = std::string(without_fragment.substr(0, question));
    if (question != std::string_view::npos) address.query = std::string(without_fragment.substr(question + 1));
    return address;
}

bool is_own(const Address& address, const OwnOrigin& origin) {
    // The address's host is already lower case, so origin.host matches only if it was given in
    // lower case. An https address never counts as own, even with the right host and port.
    const bool own_host = address.host == "127.0.0.1" || address.host == "localhost" || address.host == origin.host;
    return address.scheme == "http" && own_host && address.port == origin.port;
}

std::string base_of(const OwnOrigin& origin) { return "http://" + origin.host + ":" + std::to_string(origin.port); }

// The page at a path of this server: a named page or the search page.
std::optional<Page> own_page(std::string_view path, const std::optional<std::string>& query, const OwnOrigin& origin,
                             std::string& refusal) {
    // An empty result has two meanings: with `refusal` still empty there is no such page, with
    // text in it the query was unusable. Callers must therefore pass in an empty string.
    constexpr std::string_view kPages = "/pages/";
    if (path.rfind(kPages, 0) == 0) return named_page(path.substr(kPages.size()));
    if (path != "/search") return std::nullopt;
    if (!query || query->empty()) {
        refusal = "The search page needs a query: /search?q=...";
        return std::nullopt;
    }
    // Counts bytes after decoding: 500 pass, 501 are refused.
    if (query->size() > kMaxQueryLength) {
        refusal = "A search query may be at most " + std::to_string(kMaxQueryLength) + " bytes long";
        return std::nullopt;
    }
    return results_page(*query, base_of(origin));
}

}  // namespace

ReaderReply read_address(std::string_view target, const OwnOrigin& origin) {
    const auto address = parse_address(target);
    if (!address || (address->scheme != "http" && address->scheme != "https"))
        return {400, "Only http and https addresses can be read"};
    if (!is_own(*address, origin)) return {403, "This reader reads only the pages the local service serves"};
    std::string refusal;
    const auto page = own_page(address->path, query_parameter(address->query, "q"), origin, refusal);
    // Must come before the test for a missing page, because a refusal leaves `page` empty too and
    // would turn into a 404.
    if (!refusal.empty()) return {400, refusal};
    if (!page) return {404, "There is no page at " + address->path};
    return {200, markdown_of(*page)};
}

void install_web_reader(httplib::Server& server, const OwnOrigin& origin) {
    // The origin is captured by value because the handlers run long after this call has returned.
    const auto serve = [origin](const httplib::Request& req, httplib::Response& res) {
        const std::optional<std::string> query =
            req.has_param("q") ? std::optional<std::string>(req.get_param_value("q")) : std::nullopt;
        std::string refusal;
        const auto page = own_page(req.path, query, origin, refusal);
        if (!page) {
            res.status = refusal.empty() ? 404 : 400;
            return res.set_content(refusal.empty() ? "There is no page here" : refusal, "text/plain; charset=utf-8");
        }
        res.set_content(html_of(*page), "text/html; charset=utf-8");
    };
    server.Get(R"(/pages/[a-z]+)", serve);
    server.Get("/search", serve);
    // The address follows "/reader/" unchanged, its own query included, so it is cut from the raw target.
    server.Get(R"(/reader/.*)", [origin](const httplib::Request& req, httplib::Response& res) {
        constexpr std::string_view kReader = "/reader/";
        // Routes match the decoded path, but the target is still encoded. A request for
        // "/%72eader/..." thus gets here without the literal prefix and is answered with 400
        // instead of being cut at the wrong place.
        const std::string_view raw = req.target;
        const ReaderReply reply = raw.rfind(kReader, 0) == 0
                                      ? read_address(raw.substr(kReader.size()), origin)
                                      : ReaderReply{400, "The address follows /reader/ unencoded"};
        res.status = reply.status;
        res.set_content(reply.body, reply.status == 200 ? "text/markdown; charset=utf-8" : "text/plain; charset=utf-8");
    });
}

}  // namespace ostrelle::service
