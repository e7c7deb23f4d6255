#include "webview/origin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TrustCase {
    std::string url;
    std::string prefix;
    bool trusted;
};

const TrustCase kTrust[] = {
    // The virtual origin, as in bundle mode.
    {"https://app.quillframe.localhost/", "https://app.quillframe.localhost/", true},
    {"https://app.quillframe.localhost/index.html?x#y", "https://app.quillframe.localhost/", true},
    {"https://app.quillframe.localhost", "https://app.quillframe.localhost/", false},
    {"https://APP.quillframe.localhost/", "https://app.quillframe.localhost/", false},
    {"about:blank", "https://app.quillframe.localhost/", false},
    {"https://evil.test/https://app.quillframe.localhost/", "https://app.quillframe.localhost/", false},
    // A prefix that stops inside the authority no longer lets other hosts in.
    {"https://example.com", "https://example.com", true},
    {"https://example.com/", "https://example.com", true},
    {"https://example.com/app/page.html#f", "https://example.com", true},
    {"https://example.com:443/", "https://example.com", true},
    {"https://example.com.evil.test/", "https://example.com", false},
    {"https://example.com@evil.test/", "https://example.com", false},
    {"https://example.com:pass@evil.test/", "https://example.com", false},
    {"https://example.com:8443/", "https://example.com", false},
    {"https://example.com\\@evil.test/", "https://example.com", true},
    {"https://example.comx/", "https://example.com", false},
    {"http://example.com:80/", "http://example.com", true},
    {"http://example.com:8080/", "http://example.com:80", false},
    {"http://127.0.0.1:47813/app", "http://127.0.0.1:47813", true},
    {"http://127.0.0.1:478130/", "http://127.0.0.1:47813", false},
    {"http://[::1]:8080/a", "http://[::1]:8080/", true},
    {"http://[::1]:80800/a", "http://[::1]:8080", false},
    // A remote main page with a path: same site, prefix rule unchanged.
    {"https://example.com/app/index.html#top", "https://example.com/app/index.html", true},
    {"https://example.com/other.html", "https://example.com/app/index.html", false},
    {"https://example.com/app/index.html.evil", "https://example.com/app/index.html", true},
    // Prefixes without a host: byte prefix and the same scheme.
    {"about:blank", "about:blank", true},
    {"about:blank#x", "about:blank", true},
    {"about:blankx", "about:blank", true},
    {"about:srcdoc", "about:blank", false},
    {"data:text/html,hi", "data:", true},
    // A prefix that is no URL at all trusts nothing.
    {"index.html", "index.html", false},
    {"", "", false},
};

TEST(IsTrustedUrl, Table) {
    for (const TrustCase& c : kTrust) EXPECT_EQ(IsTrustedUrl(c.url, c.prefix), c.trusted) << c.url << " / " << c.prefix;
}

TEST(IsSameOrigin, Table) {
    const std::string prefix = "https://app.quillframe.localhost/";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://app.quillframe.localhost/", true},
        {"https://app.quillframe.localhost", true},
        {"HTTPS://App.Quillframe.Localhost:443/x", true},
        {"https://user@app.quillframe.localhost/x", true},
        {"http://app.quillframe.localhost/", false},
        {"https://app.quillframe.localhost:444/", false},
        {"https://app.quillframe.localhost.evil.test/", false},
        {"https://app.quillframe.localhost@evil.test/", false},
        {"https://other.localhost/", false},
        {"about:blank", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [url, same] : cases) EXPECT_EQ(IsSameOrigin(url, prefix), same) << url;
    EXPECT_TRUE(IsSameOrigin("https://example.com/other/page", "https://example.com/app/index.html"));
    EXPECT_TRUE(IsSameOrigin("about:blank", "about:blank"));
    EXPECT_FALSE(IsSameOrigin("about:srcdoc", "about:blank"));
}

TEST(IsShellOpenableUri, OnlyWebAndMailSchemes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/", true},
        {"http://example.com/", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"mailto:someone@example.com", true},
        {"MailTo:someone@example.com", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"ms-settings:", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"calc.exe", false},
        {"\\\\server\\share\\x.exe", false},
        {"httpx://example.com", false},
        {" https://example.com", false},
        {"https", false},
        {"", false},
    };
    for (const auto& [uri, openable] : cases) EXPECT_EQ(IsShellOpenableUri(uri), openable) << uri;
}

}  // namespace
