// Lines on the wire: what is answered, what is skipped and what ends a connection.

#include <string>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "vesk_base/log.h"

namespace vesk_test {
namespace {

// Members are built in declaration order, so `check_` exists before `server_` is constructed from
// it, and `home_` is set up before the server starts.
class Framing : public ::testing::Test {
 protected:
  TempHome home_;
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  RunningServer server_{check_};
};

TEST_F(Framing, BlankLinesGetNoReplyAndTheNextRequestIsAnswered) {
  RawClient client(server_.path());
  // None of these lines holds anything but whitespace, so none of them may reach the answerer; 200
  // ms of silence shows that no reply was sent for any of them.
  client.send("\n   \t \n\r\n\xC2\xA0\xE2\x80\x83\n");  // spaces, tabs, a bare CR, NBSP and EM SPACE
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(200)));
  client.send(R"({"op":"top"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  // The blank lines were skipped before the answerer, so only the one real request was handled.
  EXPECT_EQ(server_.answerer().handled(), std::vector<std::string>{"top"});
}

TEST_F(Framing, LineEndingsAndAFinalLineWithoutOne) {
  RawClient client(server_.path());
  // A CRLF ending is framed the same as a bare LF.
  client.send(R"({"op":"top"})" "\r\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  client.send(R"({"op":"status"})" "\n" R"({"op":"connections"})" "\n");  // two lines in one send
  EXPECT_EQ(client.line(), ok_line("status"));
  EXPECT_EQ(client.line(), ok_line("connections"));
  // This last request has no newline. Shutting the write side gives the server end of input, and
  // the leftover bytes must still be answered as a request.
  client.send(R"({"op":"profile"})");
  ::shutdown(client.fd(), SHUT_WR);
  EXPECT_EQ(client.line(), ok_line("profile"));
  // After the final reply the server closes the connection and sends nothing more.
  EXPECT_TRUE(client.closed_without_more());
}

TEST_F(Framing, UnreadableRequestsGetAnErrorAndTheConnectionGoesOn) {
  struct Case {
    const char* line;
    const char* category;
  };
  // Each bad line is paired with the category its error must name. A missing or unknown op is a
  // shape error, while text after a complete object is a JSON error.
  const Case cases[] = {
      {R"({"op":"top")", "ended early"},
      {R"({"op":"no_such_op"})", "unexpected shape or type"},
      {R"({"limit":3})", "unexpected shape or type"},
      {"hello", "not valid JSON"},
      {R"({"op":"top"} x)", "not valid JSON"},
  };
  RawClient client(server_.path());
  for (const auto& c : cases) {
    client.send(std::string(c.line) + "\n");
    auto reply = client.line();
    ASSERT_TRUE(reply.has_value()) << c.line;
    auto parsed = Response::deserialize(*reply);
    ASSERT_TRUE(parsed.has_value()) << *reply;
    const auto* error = parsed->get_if<Response::Error>();
    ASSERT_NE(error, nullptr) << *reply;
    // Only the prefix is checked, up to the word "column", so the exact position reported may
    // vary.
    EXPECT_TRUE(error->message.starts_with(std::string("malformed request: ") + c.category + " at line 1 column "))
        << c.line << " gave " << error->message;
  }
  client.send(R"({"op":"top"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  // None of the malformed lines reached the answerer; only the valid request after them did.
  EXPECT_TRUE(server_.answerer().handled() == std::vector<std::string>{"top"});
}

TEST_F(Framing, InvalidUtf8EndsTheConnectionWithoutAReply) {
  vesk_base::log::Capture log;
  RawClient client(server_.path());
  client.send(R"({"op":"top"})" "\n");
  EXPECT_EQ(client.line(), ok_line("top"));
  // The query bytes are not valid UTF-8. The valid request after it in the same send is never
  // answered, because the connection ends at the bad line.
  client.send("{\"op\":\"search\",\"query\":\"\xC3\x28\"}\n" R"({"op":"top"})" "\n");
  EXPECT_TRUE(client.closed_without_more());
  // Only the first `top`, sent before the bad line, was handled.
  EXPECT_EQ(server_.answerer().handled().size(), 1u);
  // The end of the connection is logged from the server's side after the socket closes, so the log
  // is polled rather than read once.
  ASSERT_TRUE(wait_until([&] {
    for (const auto& r : log.records())
      if (r.message == "connection ended" && r.field("error") != nullptr) return true;
    return false;
  }));
}

TEST_F(Framing, ALineOverTheLimitIsRefusedAndEndsTheConnection) {
  // Exactly at the limit is still a request.
  const std::string head = R"({"op":"search","query":")", tail = R"("})";
  // The limit comes from a default `ServerLimits`, which the running server also uses.
  const std::size_t limit = vesk_server::ServerLimits{}.max_line_bytes;
  RawClient at_limit(server_.path());
  // The filler length is `limit - head - tail`, so the line without its newline is exactly `limit`
  // bytes.
  at_limit.send(head + std::string(limit - head.size() - tail.size(), 'a') + tail + "\n");
  EXPECT_EQ(at_limit.line(), ok_line("search"));

  RawClient over(server_.path());
  // One filler byte more puts the line one byte over the limit.
  over.send(head + std::string(limit - head.size() - tail.size() + 1, 'a') + tail + "\n");
  EXPECT_EQ(over.line(), error_line("request line too long"));
  EXPECT_TRUE(over.closed_without_more());

  // A line that never ends is cut off just the same.
  RawClient endless(server_.path());
  // Chunks of spaces with no newline build a line that never ends. Each pass checks with a zero
  // wait whether anything has arrived, so sending stops as soon as the server replies, after at
  // most 17 chunks.
  std::string chunk(64 * 1024, ' ');
  for (int i = 0; i < 17 && endless.silent_for(std::chrono::milliseconds(0)); ++i) endless.send(chunk);
  EXPECT_EQ(endless.line(), error_line("request line too long"));
}

TEST_F(Framing, RepliesComeInTheOrderOfTheRequests) {
  RawClient client(server_.path());
  std::string batch;
  // Six requests go out in a single send; each reply must match its request's position.
  const std::vector<std::string> ops = {"top", "status", "profile", "connections", "app_blocks", "policy_status"};
  for (const auto& op : ops) batch += R"({"op":")" + op + "\"}\n";
  client.send(batch);
  for (const auto& op : ops) EXPECT_EQ(client.line(), ok_line(op));
}

}  // namespace
}  // namespace vesk_test
