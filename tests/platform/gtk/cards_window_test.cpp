// The dashboard's cards in the real window: they draw no backdrop blur of
// their own (the compositor would redo it for every breath of the skin figure),
// and a player sees no difference from the blurred cards in either theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "fakes/signin_fakes.hpp"
#include "platform/gtk/window_driver.hpp"
#include "test_support.hpp"

using namespace bm::test;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kShots = BM_WINDOW_SHOTS;

// The profile card has risen into place and the cards below it have entered.
const char* kDashboardAtRest =
    "await (async () => { const card = document.querySelector('.bm-profile-card'); if (!card) return false;"
    " const wrap = getComputedStyle(card.parentElement);"
    " if (wrap.opacity !== '1' || !['none', 'matrix(1, 0, 0, 1, 0, 0)'].includes(wrap.transform)) return false;"
    " if (document.getAnimations().length) return false;"
    " const at = () => JSON.stringify([...document.querySelectorAll('.bm-card')].map((c) => c.getBoundingClientRect()));"
    " const a = at(); await new Promise((r) => setTimeout(r, 400)); return a === at(); })()";

// Two frames after the page changed its style, and a little more for the compositor.
const char* kDrawn = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                     " await new Promise((r) => setTimeout(r, 300)); return true;";

// Turns the theme button until the page shows `theme` ("light" or "dark").
bool show_theme(WindowDriver& d, const std::string& theme) {
  const std::string shown = "document.documentElement.classList.contains('theme-" + theme + "')";
  for (int i = 0; i < 3; ++i) {
    auto now = d.eval("return " + shown + ";");
    if (now && *now == true) return true;
    if (!d.eval("document.querySelector(\"button[title^='Тема']\").click(); return true;")) return false;
    d.wait_until(shown, 3s);
  }
  return d.wait_until(shown, 3s);
}

struct Difference {
  int largest = 0;   // levels of one colour channel
  int beyond = 0;    // pixels differing by more than the tolerance
  int x = -1, y = -1;  // the first of them
};

// `a` against `b` inside `box`, leaving out `skip` (the figure, which breathes).
Difference compare(const Screenshot& a, const Screenshot& b, const std::array<int, 4>& box,
                   const std::array<int, 4>& skip, int tolerance) {
  Difference d;
  for (int y = std::max(box[1], 0); y < std::min(box[1] + box[3], a.height); ++y)
    for (int x = std::max(box[0], 0); x < std::min(box[0] + box[2], a.width); ++x) {
      if (x >= skip[0] && x < skip[0] + skip[2] && y >= skip[1] && y < skip[1] + skip[3]) continue;
      Rgb p = a.at(x, y), q = b.at(x, y);
      int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      d.largest = std::max(d.largest, most);
      if (most > tolerance && !d.beyond++) d.x = x, d.y = y;
    }
  return d;
}

}  // namespace

// Each theme: the dashboard as drawn, then with a 12 px backdrop blur put
// under every card. The card's fill hides what lies behind it, and the card
// stays above the play button's shadow: no pixel moves by more than a few levels.
TEST(CardsWindow, CardsLookTheSameAsWithABackdropBlur) {
  TempDir home;
  FakeAccountService accounts;
  FakeLauncherApi api{accounts};
  api.set_texture("skin.png", read_file(std::filesystem::path(BM_SKIN_FIXTURES) / "colours-64x64.png"));
  api.set_nickname("Steve_CT");
  api.set_profile({{"skinUrl", api.texture_url("skin.png")}, {"skinModel", "default"}, {"tier", "player"},
                   {"playtimeSeconds", 60}});
  write_signed_in_state(home.path(), accounts.issue(), api.base());
  WindowDriver d(home.path());
  ASSERT_TRUE(d.started()) << d.error();

  // At the top, and scrolled so that the play button's shadow falls on the first navigation card.
  const char* positions[] = {"document.querySelector('.bm-panel-scroll').scrollTop = 0; return true;",
                             "const n = document.querySelector('.bm-nav-card').getBoundingClientRect();"
                             " document.querySelector('.bm-panel-scroll').scrollTop += n.top - innerHeight / 2;"
                             " return true;"};
  for (const std::string theme : {"light", "dark"}) {
    ASSERT_TRUE(show_theme(d, theme)) << d.error();
    ASSERT_TRUE(d.wait_until(kDashboardAtRest, 60s))
        << d.eval("return [!!document.querySelector('.bm-profile-card'), document.body.innerText.slice(0, 80),"
                  " document.getAnimations().map((a) => String(a.animationName || a.transitionProperty)"
                  " + ' ' + String(a.effect?.target?.className)).slice(0, 4)];")
               .value_or("")
               .dump();
    for (int at = 0; at < 2; ++at) {
      SCOPED_TRACE(theme + (at ? ", scrolled" : ", at the top"));
      ASSERT_TRUE(d.eval(positions[at])) << d.error();
      ASSERT_TRUE(d.eval(kDrawn)) << d.error();
      ASSERT_TRUE(d.eval(kDrawn)) << d.error();  // the header's own change eases over 0.18 s
      auto shell = d.box_of(".bm-shell");
      auto viewer = d.box_of(".bm-skin3d");
      ASSERT_TRUE(shell && viewer) << d.error();
      Screenshot drawn = d.screenshot();

      ASSERT_TRUE(d.eval("const s = new CSSStyleSheet(); s.replaceSync('.bm-card { backdrop-filter: blur(12px);"
                         " -webkit-backdrop-filter: blur(12px); }'); document.adoptedStyleSheets = [s]; return true;"))
          << d.error();
      ASSERT_TRUE(d.eval(kDrawn)) << d.error();
      Screenshot blurred = d.screenshot();
      ASSERT_TRUE(d.eval("document.adoptedStyleSheets = []; return true;")) << d.error();

      Difference diff = compare(drawn, blurred, *shell, *viewer, 8);
      if (diff.beyond) {
        std::string name = "cards-" + theme + (at ? "-scrolled" : "-top");
        drawn.save_png(kShots / (name + "-drawn.png"));
        blurred.save_png(kShots / (name + "-blurred.png"));
      }
      EXPECT_EQ(diff.beyond, 0) << "pixels more than 8 levels apart, the first at " << diff.x << "," << diff.y
                                << "; the largest difference is " << diff.largest;
    }
  }
  EXPECT_EQ(d.finish(), 0);
}
