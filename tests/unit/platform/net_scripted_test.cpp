/*
 * Plays the server's part by hand: a request stays open until the test completes, fails or cancels
 * it, and completing or failing it runs its listener before the call returns. The fixture collects
 * the responses in order of arrival, so the tests can check both what was delivered and when. The
 * network keeps a record of the requests made, which the tests read back separately from those
 * still open.
 */
#include <gtest/gtest.h>

#include "files_temp_dir.h"
#include "platform/net.h"

namespace platform {
namespace {

class ScriptedNet : public ::testing::Test {
 protected:
  // The declaration order matters: files is made from dir, and net from files.
  testing::TempDir dir;
  Files files = dir.files();
  std::unique_ptr<ScriptedNetwork> net = makeScriptedNetwork(files);
  std::vector<Response> seen;
  Listener record() {
    // Keeps a copy, so the response can be examined after the listener has returned.
    return [this](const Response& r) { seen.push_back(r); };
  }
};

TEST_F(ScriptedNet, RecordsRequestsAndCompletesThemInAnyOrder) {
  RequestParams params;
  params.headers = {{"Authorization", "Basic x"}};
  params.body = "a=1";
  params.timeoutSeconds = 5;
  RequestId first = net->request("https://h/a", "POST", record(), params);
  RequestId second = net->request("https://h/b", "GET", record(), {});
  params.body = "changed";  // the request keeps what it was given

  ASSERT_EQ(net->requests().size(), 2u);
  const RecordedRequest& r = net->requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://h/a");
  EXPECT_EQ(r.headers.at("Authorization"), "Basic x");
  EXPECT_EQ(r.body, "a=1");
  EXPECT_EQ(r.timeoutSeconds, 5);

  // Waiting finishes nothing by itself; a response comes only from the calls below.
  net->wait(1000);
  EXPECT_TRUE(seen.empty());
  // The later request is finished first, so seen[0] belongs to second and seen[1] to first.
  EXPECT_TRUE(net->complete(second, 404, "no", {{"X-Why", "gone"}}));
  EXPECT_TRUE(net->fail(first));
  EXPECT_FALSE(net->complete(first, 200));  // not open any more
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, second);
  EXPECT_EQ(seen[0].status, 404);
  EXPECT_EQ(seen[0].body, "no");
  // The header was given as X-Why but is looked up in lower case.
  EXPECT_EQ(seen[0].headers.at("x-why"), "gone");
  EXPECT_FALSE(seen[0].isError);
  EXPECT_EQ(seen[1].id, first);
  EXPECT_EQ(seen[1].status, -1);
  EXPECT_TRUE(seen[1].isError);
  EXPECT_EQ(net->pending(), 0u);
}

TEST_F(ScriptedNet, DownloadsWriteTheFileOnlyBelow400) {
  RequestParams params;
  params.fileName = "opponent_7.jpg";
  RequestId bad = net->download("https://h/x", "GET", record(), params);
  RequestId good = net->download("https://h/x", "GET", record(), params);
  // Both downloads name the same file, so the failed one has to finish first: afterwards the file
  // would exist anyway.
  net->complete(bad, 404, "not found");
  EXPECT_FALSE(files.exists("opponent_7.jpg", Folder::Temporary));
  EXPECT_EQ(seen.back().fileName, "");
  net->complete(good, 200, "jpeg");
  EXPECT_EQ(files.read("opponent_7.jpg", Folder::Temporary), "jpeg");
  EXPECT_EQ(seen.back().fileName, "opponent_7.jpg");
  EXPECT_EQ(seen.back().folder, Folder::Temporary);
  // The bytes went to the file, so the body stays empty.
  EXPECT_EQ(seen.back().body, "");
}

TEST_F(ScriptedNet, ABodyLongerThanItsBoundFailsLikeTheRealClient) {
  RequestParams params;
  // The bound is inclusive: the five bytes of 12345 fail both a request and a download, while the
  // four of 1234 are written.
  params.maxBytes = 4;
  params.fileName = "opponent_7.jpg";
  RequestId request = net->request("https://h/a", "GET", record(), params);
  RequestId download = net->download("https://h/x", "GET", record(), params);
  EXPECT_EQ(net->requests()[0].maxBytes, 4u);
  // The 200 passed here does not reach the listener; going over the bound turns it into status -1
  // with an empty body.
  net->complete(request, 200, "12345");
  net->complete(download, 200, "12345");
  ASSERT_EQ(seen.size(), 2u);
  for (const Response& r : seen) {
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.body, "");
  }
  EXPECT_FALSE(files.exists("opponent_7.jpg", Folder::Temporary));
  RequestId small = net->download("https://h/x", "GET", record(), params);
  net->complete(small, 200, "1234");
  EXPECT_EQ(files.read("opponent_7.jpg", Folder::Temporary), "1234");
}

TEST_F(ScriptedNet, CancelledListenerNeverRunsAndClearKeepsOpenOnes) {
  RequestId cancelled = net->request("u1", "GET", record(), {});
  RequestId done = net->request("u2", "GET", record(), {});
  RequestId open = net->request("u3", "GET", record(), {});
  net->cancel(cancelled);
  // A cancelled request is no longer open, so completing it returns false and adds nothing to
  // seen.
  EXPECT_FALSE(net->complete(cancelled, 200));
  net->complete(done, 200);
  ASSERT_EQ(net->open().size(), 1u);
  EXPECT_EQ(net->open()[0].id, open);
  // Clearing forgets the cancelled and the completed request, but u3 keeps its record and its id.
  net->clear();
  ASSERT_EQ(net->requests().size(), 1u);
  EXPECT_EQ(net->requests()[0].id, open);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ScriptedNet, AListenerMayStartTheNextRequest) {
  // The listener calls back into the network while complete() is still running, so the list of
  // requests can grow during that call. By then u1 must already count as closed, which leaves u2
  // as the only open one.
  RequestId first = net->request(
      "u1", "GET", [this](const Response&) { net->request("u2", "GET", record(), {}); }, {});
  net->complete(first, 200);
  ASSERT_EQ(net->open().size(), 1u);
  EXPECT_EQ(net->open()[0].url, "u2");
}

}  // namespace
}  // namespace platform
