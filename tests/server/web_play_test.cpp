// The browser game's files at /play/: each kind with its type and the page's policy, the gzip
// copy only for a browser that takes it, an ETag that turns a second load into 304s, and nothing
// served from outside the folder or of another kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "router_host.h"
#include "web_play.h"

namespace quillora::test {
namespace {

namespace fs = std::filesystem;

class WebPlay : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id keep tests that run side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("quillora-webplay-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    fs::create_directories(dir_ / "play" / "sub");
    write("index.html", "<!doctype html><title>Quillora</title>");
    // The length is given because the content begins with a zero byte, at which a plain C string
    // would end.
    write("quillora.wasm", std::string("\0asm\1\0\0\0", 8));
    // Not real gzip data: the differing text shows which of the two files was sent.
    write("quillora.wasm.gz", "gzipped wasm");
    write("manifest.webmanifest", "{}");
    // From here on come files that exist but must not be served, so that a 404 for them shows a
    // rule at work and not a missing file.
    write(".hidden.html", "hidden");
    write("notes.txt", "not a page file");
    write("sub/inner.html", "in a subfolder");
    std::ofstream(dir_ / "secret.html") << "beside the folder";
    host_ = std::make_unique<RouterHost>(dir_);
  }
  void TearDown() override {
    // The host goes first, so that nothing is serving the folder while it is deleted.
    host_.reset();
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& content) {
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before the next request.
    std::ofstream(dir_ / "play" / name, std::ios::binary | std::ios::trunc) << content;
  }
  // Each test calls this itself, since the routes are mounted before the host starts. An empty
  // path stands for a server that has no game folder.
  void start(bool withFolder = true) {
    server::mountWebPlay(host_->router(), withFolder ? dir_ / "play" : fs::path());
    host_->start();
    client_ = std::make_unique<httplib::Client>(host_->client());
    // Left on, decompression would have the client unpack the gzip copy, and the tests could not
    // compare the bytes as sent.
    client_->set_decompress(false);
  }
  // The result is false when no reply came at all, so the tests assert it before they look into
  // it.
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    return client_->Get(path.c_str(), headers);
  }

  fs::path dir_;
  std::unique_ptr<RouterHost> host_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(WebPlay, ServesEachFileWithItsTypeAndThePolicy) {
  start();
  struct Case {
    const char* path;
    const char* type;
    std::string body;
  };
  for (const Case& c : {
           Case{"/play/", "text/html; charset=utf-8", "<!doctype html><title>Quillora</title>"},
           Case{"/play/index.html", "text/html; charset=utf-8",
                "<!doctype html><title>Quillora</title>"},
           Case{"/play/quillora.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
           Case{"/play/manifest.webmanifest", "application/manifest+json", "{}"},
       }) {
    SCOPED_TRACE(c.path);
    auto res = get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, c.body);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    const std::string policy = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    // 'wasm-unsafe-eval' lets the page compile WebAssembly without opening eval() to scripts.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(res->get_header_value("ETag").empty());
  }
  // Without the final slash a browser would resolve the page's relative links against the root
  // instead of /play/, hence the redirect.
  auto bare = get("/play");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  EXPECT_EQ(bare->get_header_value("Location"), "/play/");
}

TEST_F(WebPlay, SendsTheGzipCopyOnlyToABrowserThatTakesIt) {
  start();
  struct Case {
    const char* accept;
    bool gzip;
  };
  // A weight above zero is enough, even when another coding is preferred; q=0 is an explicit
  // refusal.
  for (const Case& c : {Case{"gzip, deflate, br", true}, Case{"br;q=1, gzip;q=0.5", true},
                        Case{"gzip;q=0", false}, Case{"identity", false}, Case{"", false}}) {
    SCOPED_TRACE(c.accept);
    auto res = get("/play/quillora.wasm", {{"Accept-Encoding", c.accept}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/wasm");
    // Expected on the plain copy too, so that a cache between them does not hand one browser's
    // copy to another that cannot read it.
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
    // A missing header reads as an empty string, so this also checks that the plain copy names no
    // encoding.
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.gzip ? "gzip" : "");
    EXPECT_EQ(res->body, c.gzip ? "gzipped wasm" : std::string("\0asm\1\0\0\0", 8));
  }
  // A file without a copy goes as it is.
  auto page = get("/play/index.html", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
}

TEST_F(WebPlay, AnUnchangedFileIsNotModifiedAndANewBuildIsSentAgain) {
  start();
  auto first = get("/play/index.html");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  auto again = get("/play/index.html", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  EXPECT_EQ(again->get_header_value("ETag"), etag);
  auto other = get("/play/index.html", {{"If-None-Match", "\"another\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);

  // The file changes while the server runs, with no restart, so a tag or content remembered from
  // the first request would fail here.
  write("index.html", "<!doctype html><title>Quillora, rebuilt</title>");
  auto rebuilt = get("/play/index.html", {{"If-None-Match", etag}});
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->status, 200);
  EXPECT_EQ(rebuilt->body, "<!doctype html><title>Quillora, rebuilt</title>");
  EXPECT_NE(rebuilt->get_header_value("ETag"), etag);
}

TEST_F(WebPlay, ServesNothingFromOutsideTheFolderNorOfAnotherKind) {
  start();
  // The ways out of the folder are tried plain, with encoded dots and with an encoded slash. The
  // gzip copy is refused under its own name, though it is sent in place of the wasm file.
  for (const char* path :
       {"/play/../secret.html", "/play/%2e%2e/secret.html", "/play/..%2fsecret.html",
        "/play/.hidden.html", "/play/notes.txt", "/play/quillora.wasm.gz", "/play/sub/inner.html",
        "/play/missing.js", "/play/sub"}) {
    SCOPED_TRACE(path);
    auto res = get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // Looks for the forbidden files' own text, so an error page that carried their content would
    // fail as well.
    EXPECT_EQ(res->body.find("beside the folder"), std::string::npos);
    EXPECT_EQ(res->body.find("subfolder"), std::string::npos);
  }
}

TEST_F(WebPlay, AServerWithoutTheFolderHasNoPage) {
  // The routes are mounted with an empty path, and the page's address then has to answer 404 like
  // an unknown one.
  start(false);
  auto res = get("/play/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace quillora::test
