// The page bridge of the real window under hostile messages: every call the
// page posts is answered once, to its id, also when its JSON holds an escape
// of a lone surrogate (a broken emoji as JSON.stringify writes it).
#include <gtest/gtest.h>

#include "platform/gtk/window_driver.hpp"
#include "test_support.hpp"

using namespace bm::test;
using Json = nlohmann::json;

TEST(BridgeWindow, EveryPostedCallIsAnsweredToItsId) {
  TempDir home;
  WindowDriver window(home.path());
  ASSERT_TRUE(window.started()) << window.error();
  ASSERT_TRUE(window.wait_until("typeof window.__bmReceive === 'function'")) << window.error();
  auto replies = window.eval(R"(
    const replies = [];
    const original = window.__bmReceive;
    window.__bmReceive = (text) => {
      const m = JSON.parse(text);
      if (m.kind === 'reply' && m.id >= 900000) replies.push([m.id, m.ok, m.error ?? null]);
      else original(text);
    };
    const post = (text) => window.webkit.messageHandlers.bridge.postMessage(text);
    post(JSON.stringify({ id: 900001, cmd: 'x\ud83d', args: {} }));
    post('{"id": 900002, "cmd": ');
    post(JSON.stringify({ id: 900003, cmd: 'send_native_notification', args: { title: '\ud83d', body: 'ok' } }));
    for (let i = 0; i < 400 && replies.length < 3; i++) await new Promise((r) => setTimeout(r, 25));
    await new Promise((r) => setTimeout(r, 300));  // and no second answer
    window.__bmReceive = original;
    return replies.sort();
  )");
  ASSERT_TRUE(replies) << window.error();
  EXPECT_EQ(*replies, Json::parse(R"([
    [900001, false, "Command x\uFFFD not found"],
    [900002, false, "expected {\"id\": number, \"cmd\": string, \"args\": object}"],
    [900003, true, null]
  ])"));
  EXPECT_EQ(window.finish(), 0);
}
