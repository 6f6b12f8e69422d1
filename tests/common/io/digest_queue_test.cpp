#include "common/io/digest_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace bm::hash {
namespace {

TEST(DigestQueue, DigestsOfInterleavedTicketsAskedForInAnyOrder) {
  DigestQueue q;
  // Two files open at once, fed in turns, then a run of small ones.
  auto a = q.begin(Algorithm::sha1);
  auto b = q.begin(Algorithm::sha256);
  std::string sa, sb;
  for (int i = 0; i < 50; ++i) {
    std::string pa(1000 + i, static_cast<char>('a' + i % 26)), pb(3000, static_cast<char>(i));
    q.add(a, pa);
    q.add(b, pb);
    sa += pa;
    sb += pb;
  }
  q.end(b);
  q.end(a);
  std::vector<std::pair<DigestQueue::Ticket, std::string>> small;
  for (int i = 0; i < 200; ++i) {
    std::string bytes(i * 37, static_cast<char>(i));
    auto t = q.begin(Algorithm::sha1);
    q.end(t, bytes);  // handed over whole
    small.emplace_back(t, sha1_hex(bytes));
  }
  for (auto it = small.rbegin(); it != small.rend(); ++it) EXPECT_EQ(q.result(it->first), it->second);
  EXPECT_EQ(q.result(a), sha1_hex(sa));
  EXPECT_EQ(q.result(b), sha256_hex(sb));
}

TEST(DigestQueue, LostAndForgottenTickets) {
  DigestQueue q;
  auto lost = q.begin(Algorithm::sha256);
  q.add(lost, "part of it");
  q.end(lost, "and the rest", true);
  EXPECT_EQ(q.result(lost), std::nullopt);

  // Forgotten before or after its end: the queue goes on with the next ones.
  auto early = q.begin(Algorithm::sha1);
  q.forget(early);
  q.add(early, "x");
  q.end(early);
  auto late = q.begin(Algorithm::sha1);
  q.end(late);
  auto kept = q.begin(Algorithm::sha256);
  q.add(kept, "a");
  q.end(kept, "bc");
  EXPECT_EQ(q.result(kept), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  q.forget(late);
  auto empty = q.begin(Algorithm::sha1);
  q.end(empty);
  EXPECT_EQ(q.result(empty), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
}  // namespace bm::hash
