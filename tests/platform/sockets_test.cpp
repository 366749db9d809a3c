/*
 * Exercises LoopbackListener with a client thread in the same process. Binding port 0 lets the
 * system choose a free port, which the client then reads from the listener. Waits are bounded: an
 * accept that times out succeeds with no connection, a read that times out is an error, and an
 * empty read means the peer closed.
 */
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/loopback_client.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(Loopback, AcceptsReadsAndWritesOn127001) {
  auto listener = LoopbackListener::bind(0);
  ASSERT_TRUE(listener) << listener.error().text();
  ASSERT_NE(listener->port(), 0);

  std::string answer;
  std::thread client([&] { answer = test::loopback_exchange(listener->port(), "GET /done"); });
  auto connection = listener->accept(5000ms);
  ASSERT_TRUE(connection) << connection.error().text();
  ASSERT_TRUE(connection->has_value()) << "the client connected in time";
  std::string request;
  // TCP keeps no message boundaries, so the 9 bytes are collected in parts of at most 4, which
  // takes at least three reads.
  while (request.size() < 9) {
    auto part = (*connection)->read_some(4, 5000ms);
    ASSERT_TRUE(part) << part.error().text();
    ASSERT_FALSE(part->empty()) << "the peer closed early";
    EXPECT_LE(part->size(), 4u);
    request += *part;
  }
  EXPECT_EQ(request, "GET /done");
  ASSERT_TRUE((*connection)->write_all("200 OK"));
  // Closing before the join lets a client that reads until the end finish.
  connection->reset();
  client.join();
  EXPECT_EQ(answer, "200 OK");
}

TEST(Loopback, WaitsEndWithoutAConnectionOrData) {
  auto listener = LoopbackListener::bind(0);
  ASSERT_TRUE(listener);
  auto none = listener->accept(50ms);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(none->has_value());

  std::thread client([&] { test::loopback_exchange(listener->port(), ""); });
  auto connection = listener->accept(5000ms);
  ASSERT_TRUE(connection && connection->has_value());
  // The client sends nothing and waits for an answer: the read times out.
  auto silent = (*connection)->read_some(16, 50ms);
  EXPECT_FALSE(silent);
  ASSERT_TRUE((*connection)->write_all("bye"));
  client.join();
  auto closed = (*connection)->read_some(16, 5000ms);
  ASSERT_TRUE(closed) << closed.error().text();
  EXPECT_EQ(*closed, "") << "the peer closed";
}

// The first listener stays alive throughout, which keeps its port taken.
TEST(Loopback, APortInUseCannotBeBoundAgain) {
  auto first = LoopbackListener::bind(0);
  ASSERT_TRUE(first);
  auto second = LoopbackListener::bind(first->port());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().text().find(std::to_string(first->port())), std::string::npos)
      << second.error().text();
}

}  // namespace
}  // namespace corvane::platform
