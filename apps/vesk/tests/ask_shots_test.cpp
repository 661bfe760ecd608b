// Screenshots of the ask panel's screens in the light and dark palettes on a real X display,
// saved to $VESK_SHOTS_DIR; skipped without it or without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ask_support.h"
#include "vesk_app/ask/frame_view.h"
#include "vesk_app/ask/neighbourhood_view.h"

namespace vesk_app::ask {
namespace {

using vesk_app_test::dark_palette;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;


// Every test in this fixture is skipped unless VESK_SHOTS_DIR names a directory and DISPLAY is
// set. It is also skipped when qt_app("xcb") returns null, because the process already runs
// another Qt platform.
class AskShots : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable and an empty one are treated alike, since either leaves dir empty.
    dir = std::getenv("VESK_SHOTS_DIR") != nullptr ? std::getenv("VESK_SHOTS_DIR") : "";
    if (dir.empty() || std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no VESK_SHOTS_DIR or display";
    if (vesk_app_test::qt_app("xcb") == nullptr) GTEST_SKIP() << "another platform runs in this process";
  }
  // Pumps events once, then flushes the queue twenty more times so pending layout and painting
  // finish before the grab. The file is named dir/name-light.png or dir/name-dark.png, for example
  // "ask-search-dark.png".
  void shoot(AskWindow& w, const std::string& name) {
    // The predicate is already true, so pump_until returns after a single pass.
    vesk_app_test::pump_until([] { return true; }, std::chrono::milliseconds(1));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // Only the panel is grabbed, not the whole screen.
    w.panel()->grab().save(QString::fromStdString(dir + "/" + name + (dark ? "-dark" : "-light") + ".png"));
  }
  std::string dir;
  // Chooses the "-dark" or "-light" suffix for the next shot.
  bool dark = false;
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
};

// A captured screen with a few lines of text, saved where the viewer opens images.
std::string sample_frame(const std::filesystem::path& socket) {
  const auto folder = frames_folder(socket);
  std::filesystem::create_directories(folder);
  // A 1600 by 1000 light page with a dark bar across its top 60 pixels. Its 34-pixel text
  // baselines at 160, 260 and 460 sit just under the line boxes the frame reply gives at y
  // fractions 0.125, 0.325 and 0.425, that is 125, 325 and 425 pixels.
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.fill(QColor(0xF4, 0xF4, 0xF2));
  QPainter p(&image);
  p.fillRect(0, 0, 1600, 60, QColor(0x30, 0x34, 0x3A));
  QFont f;
  f.setPixelSize(34);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(80, 160, "src/net/client.rs");
  p.drawText(80, 260, "fn retry_with_backoff(attempt: u32) -> Duration {");
  p.drawText(80, 360, "client.rs:42 error: connection reset by peer");
  p.drawText(80, 460, "    let delay = base * 2u32.pow(attempt);");
  p.end();
  // The file is named frame-7 to match the frame_id 7 that the ask, frame and why replies refer
  // to.
  const auto path = folder / "seg-1" / "frame-7.png";
  std::filesystem::create_directories(path.parent_path());
  image.save(QString::fromStdString(path.string()));
  return path.string();
}

TEST_F(AskShots, EveryScreenInBothPalettes) {
  DaemonClient client;
  const std::string image = sample_frame(client.path());
  // The whole tour runs twice, light then dark, each time on a new window and a new DialogLog.
  for (bool d : {false, true}) {
    dark = d;
    if (d) QApplication::setPalette(dark_palette());
    vesk_app_test::DialogLog log;
    AskWindow w(client, log.dialogs());
    // A fixed visible area and clock keep every shot alike between runs. With now at
    // 1,765,000,000,000 ms, evidence observed at 1,764,999,910,000 ms falls 90 seconds earlier.
    w.visible_area = [] { return std::optional(QRect(0, 0, 1500, 1000)); };
    w.now_ms = [] { return std::int64_t{1'765'000'000'000}; };
    w.update_capture_status("Recording 1 display");
    HeldReplies held;
    // From here every request waits in `held` until the test answers it, so each screen is shot
    // with exactly the replies given.
    held.attach(w);

    w.show();
    shoot(w, "ask-fresh");

    w.field()->setText("retry");
    w.search("retry");
    // The nodes cover a truncated source count, a label match, a long URL label, and a node with
    // no matched_label field.
    held.answer("search", R"({"kind":"search","nodes":[
      {"node_id":1,"node_type":"repo","label":"vesk","score":3,"matched_label":false,"sources":64,"sources_truncated":true},
      {"node_id":2,"node_type":"file","label":"src/net/client.rs","score":2,"matched_label":true,"sources":12},
      {"node_id":3,"node_type":"url","label":"https://docs.rs/backoff/latest/backoff/","score":1,"sources":1}]})");
    shoot(w, "ask-search");

    w.field()->setText("why did the client keep retrying");
    w.ask("why did the client keep retrying");
    held.answer("ask", R"({"kind":"ask","answer":"The client retried because the backoff in retry_with_backoff doubled from a zero base, so every attempt fired at once.","claims":[
      {"text":"The base delay was zero.","frame_ids":[7]},
      {"text":"The error was a reset connection.","frame_ids":[7,7],"alternatives":[
        {"text":"The server reset the connection.","quote":"connection reset by peer","frame_id":7},
        {"text":"The client closed the connection.","quote":"client.rs:42 error","frame_id":7}]}],
      "evidence":[{"frame_id":7,"observed_at_ms":1764999910000,"app_name":"Code","document_url":"file:///home/me/src/net/client.rs"},
                  {"frame_id":0,"observed_at_ms":1764990000000}],
      "sources":[],"snippets_sent":3,"snippets_blocked":0,"redacted_spans":0})");
    // Both buttons are clicked before the frame opens, so the answer screen shot next has its
    // details and correction controls expanded.
    QTest::mouseClick(find_button(w.column(), "Details & corrections"), Qt::LeftButton);
    QTest::mouseClick(find_button(w.column(), "Where is this wrong?"), Qt::LeftButton);
    w.open_frame(7, {2, "src/net/client.rs", "file", 12});
    // The image path is spliced into the reply so the viewer loads the page that sample_frame
    // drew.
    held.answer("frame", R"({"kind":"frame","frame_id":7,"captured_at_ms":1764999910000,"expires_at_ms":1767591910000,
      "app_name":"Code","app_bundle_id":"code","window_title":"client.rs — vesk","image_path":")" + image + R"(","lines":[
      {"text":"src/net/client.rs","x":0.05,"y":0.125,"w":0.2,"h":0.04},
      {"text":"client.rs:42 error: connection reset by peer","x":0.05,"y":0.325,"w":0.5,"h":0.04},
      {"text":"let delay","x":0.05,"y":0.425,"w":0.3,"h":0.04}]})");
    shoot(w, "ask-answer-frame");
    // The column's grandparent is taken as the scroll area. If the cast fails, the evidence shot
    // is skipped instead of failing.
    if (auto* area = qobject_cast<QScrollArea*>(w.column()->parentWidget()->parentWidget())) {
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      shoot(w, "ask-answer-evidence");
    }

    // Opening the entity sends proposals, relations and why requests, and each is answered
    // separately below.
    w.open_entity({2, "src/net/client.rs", "file", 12});
    held.answer("proposals", R"({"kind":"proposals","proposals":[{"id":5,"node_type":"file","a_id":2,"b_id":8,"a_label":"src/net/client.rs","a_sources":12,"b_label":"net/client.rs","b_sources":3,"method":"alias"}]})");
    held.answer("relations", R"({"kind":"relations","node_id":2,"state":"found","total":7,"edges":[
      {"edge_id":1,"other_id":1,"other_label":"vesk","phrase":"part of","outgoing":true,"sightings":9,"last_seen_ms":1,"extractor":"ax-path","other_kind":"repo","other_sources":64},
      {"edge_id":2,"other_id":4,"other_label":"retry_with_backoff","phrase":"defines","outgoing":true,"sightings":3,"last_seen_ms":1,"extractor":"relation-v2","other_kind":"symbol","other_sources":3},
      {"edge_id":3,"other_id":5,"other_label":"Ana","phrase":"edited","outgoing":false,"sightings":1,"last_seen_ms":1,"other_kind":"person","other_sources":5}]})");
    held.answer("why", R"({"kind":"why","node_id":2,"source_count":12,"first_seen_ms":1764000000000,"label":"src/net/client.rs","sources":[
      {"frame_id":7,"observed_at_ms":1764999910000,"app_name":"Code","context":"client.rs — vesk"},
      {"frame_id":6,"observed_at_ms":1764999900000,"app_name":"Code","context":"client.rs — vesk"},
      {"frame_id":0,"observed_at_ms":1764990000000,"app_name":"Claude Code"}]})");
    shoot(w, "ask-entity");
    // The same page scrolled to its graph and relations.
    auto graphs = vesk_app_test::shown_views<NeighbourhoodView>(w.column());
    auto* area = qobject_cast<QScrollArea*>(w.column()->parentWidget()->parentWidget());
    if (!graphs.empty() && area != nullptr) {
      // Scrolls so the graph view sits 40 pixels below the top of the viewport.
      area->verticalScrollBar()->setValue(graphs[0]->y() - 40);
      shoot(w, "ask-entity-graph");
    }

    w.open_inbox();
    held.answer("proposals", R"({"kind":"proposals","proposals":[{"id":5,"node_type":"file","a_id":2,"b_id":8,"a_label":"src/net/client.rs","a_sources":12,"b_label":"net/client.rs","b_sources":3,"method":"embedding"}]})");
    held.answer("top", R"({"kind":"top","nodes":[
      {"node_id":5,"node_type":"person","label":"Ana","score":4,"sources":5,"last_seen_ms":1764990000000,"aliases":1},
      {"node_id":6,"node_type":"person","label":"Sam","score":1,"sources":1,"last_seen_ms":1764000000000},
      {"node_id":1,"node_type":"repo","label":"vesk","score":3,"sources":64,"sources_truncated":true}]})");
    shoot(w, "ask-inbox");

    w.show_first_run();
    held.answer("status", R"({"kind":"status","frames":1200,"nodes":38})");
    shoot(w, "ask-first-run");

    // A failed ask with failure_code quota_exceeded and retryable false gives the failure screen.
    w.ask("what was I doing");
    held.answer("ask", R"({"kind":"ask","answer":"Daily answer limit reached.","failure_code":"quota_exceeded","retryable":false,"quota_reset_at":1765100000,"sources":[],"snippets_sent":0,"snippets_blocked":0,"redacted_spans":0})");
    shoot(w, "ask-failure");
  }
  // The default palette is restored so later tests in this process don't inherit the dark one.
  QApplication::setPalette(QPalette());
}

}  // namespace
}  // namespace vesk_app::ask
