// ctest-labels: host-only realtime
// Answers that arrive late, stall or trickle: checked against the wall clock.
#include "service_fixture.h"
#include "test_timing.h"

namespace {

using namespace service_fixture;
using trelvio::test::stretched;

// How long the first part of an answer may take, and a pause that outlasts that window.
constexpr int kEarlyMs = 150 * trelvio::test::kSlowdown;
constexpr auto kPause = stretched(400ms);

TEST_F(StubServiceTest, AnswerFaultKnobs) {
  handshake();
  uint32_t code = 1;
  auto scriptNext = [&](Reply reply) {
    ++code;
    ASSERT_TRUE(service.script(kModuleCfm, code, std::move(reply)));
    sendRequest(kModuleCfm, code);
  };

  // Oversized length: the head announces far more than ever follows.
  scriptNext(Reply::answer(0xD0002).length(0xFFFFFFF0u));
  rawnet::ReadOutcome got = rawnet::readUpTo(request, 64, 2 * kEarlyMs);
  ASSERT_EQ(got.bytes.size(), 24u);
  EXPECT_EQ(rawnet::be32(got.bytes.data() + 20), 0xFFFFFFF0u);

  // Late answer: nothing at first, the whole answer later.
  scriptNext(Reply::answer(0xD0000).late(kPause));
  EXPECT_TRUE(rawnet::readUpTo(request, 24, kEarlyMs).bytes.empty());
  EXPECT_EQ(rawnet::readUpTo(request, 24, kWaitMs).bytes.size(), 24u);

  // Stall: part of the head, a pause, then the rest.
  scriptNext(Reply::answer(0xD0000, rawnet::Bytes(8, 7)).stall(10, kPause));
  EXPECT_EQ(rawnet::readUpTo(request, 32, kEarlyMs).bytes.size(), 10u);
  EXPECT_EQ(rawnet::readUpTo(request, 22, kWaitMs).bytes.size(), 22u);

  // Trickle: one byte at a time.
  scriptNext(Reply::answer(0xD0000).trickled(20ms));
  const size_t early = rawnet::readUpTo(request, 24, 100).bytes.size();
  EXPECT_LT(early, 24u);
  EXPECT_EQ(rawnet::readUpTo(request, 24 - early, kWaitMs).bytes.size(), 24u - early);

  // Stray packets ahead of the answer, with the answer's head but their own codes.
  scriptNext(Reply::answer(0xA0000).stray(0x80005).stray(0x80006, Body(4).be32(0, 3)));
  EXPECT_EQ(rawnet::be32(rawnet::readPacket(request, kWaitMs).bytes.data() + 16), 0x80005u);
  got = rawnet::readPacket(request, kWaitMs);
  expectHead(got.bytes, kMarkCsdk, kMarkUi, kConnectSync, kModuleCfm, 0x80006, 4);
  EXPECT_EQ(rawnet::be32(rawnet::readPacket(request, kWaitMs).bytes.data() + 16), 0xA0000u);

  // Nothing else is left on the link after all of that.
  EXPECT_TRUE(rawnet::readUpTo(request, 1, 100).bytes.empty());
}

}  // namespace
