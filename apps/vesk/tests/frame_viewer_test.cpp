// The frame viewer: which recognised lines are marked and where, which image files it opens
// whatever the reply names, what the pane says, and stopping capture of the frame's application.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <filesystem>

#include "ask_support.h"
#include "vesk_app/ask/ask_style.h"
#include "vesk_app/ask/frame_view.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_app::ask {
namespace {

namespace fs = std::filesystem;
using vesk_app_test::AskTest;
using vesk_app_test::find_button;
using vesk_app_test::HeldReplies;
using vesk_app_test::joined;
using vesk_app_test::texts;

// Wraps the lines array in an object so objects_of can read it, then returns the highlight
// rectangles for label, in the same normalised coordinates as the lines.
std::vector<QRectF> marks_for(const QString& label, const std::string& lines) {
  const auto r = parse_reply(R"({"lines":)" + lines + "}");
  return highlights(label, objects_of(*r, "lines"));
}

// A line without h (y 0.7) or without text (y 0.8) is never marked. Matching ignores case, so
// "SRC/NET/CLIENT.RS" matches. A short segment of the label matches nothing alone, while the whole
// label still can: "a/b/foo" marks only the line that contains it.
TEST(FrameHighlights, MarkTheLinesThatNameTheEntity) {
  const std::string lines = R"([
      {"text":"client.rs:42 error","x":0.1,"y":0.2,"w":0.3,"h":0.05},
      {"text":"see SRC/NET/CLIENT.RS","x":0.1,"y":0.3,"w":0.3,"h":0.05},
      {"text":"foo bar","x":0.1,"y":0.4,"w":0.3,"h":0.05},
      {"text":"a/b/foo here","x":0.1,"y":0.5,"w":0.3,"h":0.05},
      {"text":"path a/b","x":0.1,"y":0.6,"w":0.3,"h":0.05},
      {"text":"client.rs without a box","x":0.1,"y":0.7,"w":0.3},
      {"x":0.1,"y":0.8,"w":0.3,"h":0.05}])";
  struct Case {
    QString label;
    std::vector<double> ys;  // the marked lines, by their y
  } cases[] = {
      {"src/net/client.rs", {0.2, 0.3}},  // the file name (9 characters) matches alone
      {"a/b/foo", {0.5}},                 // "foo" is too short to match alone
      {"/", {0.3, 0.5, 0.6}},             // nothing left after splitting: the slash itself
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    std::vector<double> ys;
    for (const QRectF& m : marks_for(c.label, lines)) ys.push_back(m.y());
    EXPECT_EQ(ys, c.ys) << c.label.toStdString();
  }
  // A mark is the line's own box, unchanged: x, y, w and h exactly as given.
  EXPECT_EQ(marks_for("client.rs", lines).front(), QRectF(0.1, 0.2, 0.3, 0.05));
}

TEST(FrameHighlights, AMarkIsItsLineGrownByOnePoint) {
  // The line is scaled to the 232 × 145 view, then grown by one point on every side: x 0.5 × 232 -
  // 1 = 115, y 0.25 × 145 - 1 = 35.25, width 58 + 2 = 60, height 14.5 + 2 = 16.5.
  EXPECT_EQ(FrameView::mark_rect(QRectF(0.5, 0.25, 0.25, 0.1), QSizeF(232, 145)), QRectF(115, 35.25, 60, 16.5));
}

// Opening goes by where a path really leads, not how it is spelled: symlinks and ".." are resolved
// first, then the file must be a regular file inside the frames folder.
TEST(FrameImages, OnlyRegularFilesInsideTheFramesFolderOpen) {
  vesk_testing::TempDir dir;
  const fs::path folder = dir.path() / "frames.noindex";
  fs::create_directories(folder / "seg");
  QImage image(16, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  const auto save = [&](const fs::path& p) { ASSERT_TRUE(image.save(QString::fromStdString(p.string()), "PNG")); };
  save(folder / "seg" / "a.png");
  save(dir.path() / "outside.png");
  fs::create_directories(dir.path() / "frames.noindex-other");
  save(dir.path() / "frames.noindex-other" / "b.png");
  // One link inside the folder points out of it, and one link outside points into it, so the
  // resolved target decides in both cases.
  fs::create_symlink(dir.path() / "outside.png", folder / "seg" / "link.png");
  fs::create_symlink(folder / "seg" / "a.png", dir.path() / "inward.png");
  struct Case {
    fs::path path;
    bool opens;
  } cases[] = {
      {folder / "seg" / "a.png", true},
      {dir.path() / "inward.png", true},  // a link from outside whose real file is inside
      {folder / "seg" / ".." / "seg" / "a.png", true},
      {dir.path() / "outside.png", false},
      {folder / "seg" / "link.png", false},  // a link inside that leads out
      {folder / ".." / "outside.png", false},
      {dir.path() / "frames.noindex-other" / "b.png", false},  // a sibling that shares the name's start
      {folder / "seg", false},                                 // a folder
      {folder / "seg" / "missing.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(load_frame_image(c.path, folder).has_value(), c.opens) << c.path;
  // The frames folder sits beside the socket's state folder: two levels up from the socket, then
  // frames.noindex.
  EXPECT_EQ(frames_folder("/h/Library/Application Support/vesk/state/veskd.sock"),
            fs::path("/h/Library/Application Support/vesk/frames.noindex"));
}

class FrameViewerTest : public AskTest {
 protected:
  // Writes a white image into the frames folder derived from the test client's socket path, so the
  // viewer will agree to open it.
  std::string image_in_frames(int w, int h) {
    const fs::path folder = frames_folder(client.path());
    fs::create_directories(folder);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    const fs::path path = folder / "f.png";
    image.save(QString::fromStdString(path.string()), "PNG");
    return path.string();
  }
};

TEST_F(FrameViewerTest, ThePaneShowsTheFrameItsMarksAndWhetherThePixelsAreKept) {
  // 1600 × 1000 has the same 1.6 ratio as the 232 × 145 view that each case expects.
  const std::string image = image_in_frames(1600, 1000);
  // Only the first line names client.rs, hence "1 matching line marked" in the first case.
  const std::string lines = R"([{"text":"client.rs:42 error","x":0.5,"y":0.25,"w":0.25,"h":0.1},{"text":"other","x":0,"y":0,"w":1,"h":0.1}])";
  const std::int64_t captured = 1'764'999'910'000, expires = 1'767'591'910'000;
  const std::string frame = R"({"kind":"frame","frame_id":7,"captured_at_ms":1764999910000,"expires_at_ms":1767591910000,)";
  struct Case {
    std::string members;
    std::vector<QString> shown;
    QSize size;
  } cases[] = {
      {R"("app_name":"Code","app_bundle_id":"code","window_title":"client.rs","image_path":")" + image + R"(","lines":)" + lines + "}",
       {"Code", "client.rs", "captured " + Style::captured(captured),
        "1 matching line marked   \u00B7   pixels kept until " + Style::expires(expires),
        "No next, no previous \u2014 a frame is reachable only through a citation, and esc goes back to it.",
        "Stop capturing Code"},
       {232, 145}},
      {R"("app_bundle_id":"com.example.term","document_url":"https://x.test","redaction_reason":"retention","lines":[]})",
       {"unknown app", "https://x.test", "captured " + Style::captured(captured),
        "nothing on this frame matched by text   \u00B7   pixels gone \u2014 retention",
        "No next, no previous \u2014 a frame is reachable only through a citation, and esc goes back to it.",
        "Stop capturing com.example.term"},
       {232, 145}},
      // A path outside the frames folder is not opened, whatever the reply says.
      {R"("image_path":"/etc/hostname","lines":[]})",
       {"unknown app", "captured " + Style::captured(captured),
        "nothing on this frame matched by text   \u00B7   pixels kept until " + Style::expires(expires),
        "No next, no previous \u2014 a frame is reachable only through a citation, and esc goes back to it."},
       {232, 145}},
  };
  HeldReplies held;
  held.attach(*window);
  window->show();
  for (const Case& c : cases) {
    // Each pass reopens frame 7; until the reply arrives, the pane shows only the opening text.
    window->open_frame(7, {2, "src/net/client.rs", "file", 3});
    EXPECT_EQ(texts(window->inspector_column()), std::vector<QString>{"opening the frame\u2026"});
    EXPECT_EQ(held.pending.back().line, R"({"op":"frame","frame_id":7})");
    // The members complete the shared frame prefix. The second case has no app name, so it shows
    // "unknown app", uses the document URL as the place, and names the bundle in the stop button.
    held.answer("frame", frame + c.members);
    EXPECT_EQ(texts(window->inspector_column()), c.shown) << c.members;
    auto views = vesk_app_test::shown_views<FrameView>(window->inspector_column());
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->size(), c.size);
  }
  // An empty frame reply leaves only the not-running text in the pane.
  window->open_frame(8, {2, "x", "file", 3});
  held.answer("frame", "");
  EXPECT_EQ(texts(window->inspector_column()), std::vector<QString>{"Vesk is not running."});
}

TEST_F(FrameViewerTest, StoppingCaptureAsksFirstAndSaysWhenTheRuleIsIn) {
  daemon.on("frame", R"({"kind":"frame","frame_id":7,"captured_at_ms":1,"expires_at_ms":2,"app_name":"Code","app_bundle_id":"code","lines":[]})");
  // The first block gets an empty reply and must fail; the second gets ok.
  daemon.on("block_app", std::vector<std::string>{"", R"({"kind":"ok"})"});
  window->show();
  window->open_frame(7, {2, "client.rs", "file", 3});
  ASSERT_TRUE(inspector_shows("Stop capturing Code"));
  log.answers = {1};  // Cancel
  QTest::mouseClick(find_button(window->inspector_column(), "Stop capturing Code"), Qt::LeftButton);
  EXPECT_TRUE(daemon.requests_of("block_app").empty());
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].message, "Stop capturing this app?");
  EXPECT_EQ(log.shown[0].informative,
            "New frames from code will not be captured, and its text will not reach the graph.\n\nWhat is already stored is "
            "kept. You can remove it one entity at a time, from that entity's page.");
  // Refused: the failure alert.
  QTest::mouseClick(find_button(window->inspector_column(), "Stop capturing Code"), Qt::LeftButton);
  ASSERT_TRUE(vesk_app_test::pump_until([&] { return log.shown.size() == 3; }));
  EXPECT_EQ(log.shown[2].message, "Could not add the rule.");
  EXPECT_EQ(log.shown[2].informative, "Vesk did not answer.");
  // The third click confirms again and succeeds, which replaces the button with a disabled one.
  QTest::mouseClick(find_button(window->inspector_column(), "Stop capturing Code"), Qt::LeftButton);
  ASSERT_TRUE(inspector_shows("Not capturing this app"));
  EXPECT_FALSE(find_button(window->inspector_column(), "Not capturing this app")->isEnabled());
  // The request names both the bundle id and the app name from the frame reply.
  EXPECT_EQ(daemon.requests_of("block_app").back(), R"({"op":"block_app","bundle_id":"code","app_name":"Code"})");
}

TEST_F(FrameViewerTest, OpeningAFrameBesideAPageLeavesThePageRepliesAlone) {
  HeldReplies held;
  held.attach(*window);
  window->show();
  window->open_entity({2, "client.rs", "file", 3});
  // The page's proposals reply is answered before the frame opens; the relations reply comes
  // after.
  held.answer("proposals", R"({"kind":"proposals","proposals":[]})");
  window->open_frame(7, {2, "client.rs", "file", 3});
  held.answer("relations", R"({"kind":"relations","node_id":2,"edges":[],"state":"none_found"})");
  // Opening a frame in the inspector must not drop the page's own pending replies, so the
  // relations text still replaces the reading placeholder.
  EXPECT_FALSE(joined(window->column()).contains("reading\u2026"));
  EXPECT_TRUE(joined(window->column()).contains("found nothing it was confident enough to state"));
  // Another frame replaces the first: a reply for the first is dropped.
  window->open_frame(8, {2, "client.rs", "file", 3});
  held.answer("frame", R"({"kind":"frame","frame_id":7,"captured_at_ms":1,"expires_at_ms":2,"app_name":"First","lines":[]})");
  EXPECT_EQ(texts(window->inspector_column()), std::vector<QString>{"opening the frame\u2026"});
  // Escape closes the pane; its late reply draws nothing.
  window->handle_escape();
  held.answer("frame", R"({"kind":"frame","frame_id":8,"captured_at_ms":1,"expires_at_ms":2,"app_name":"Second","lines":[]})");
  EXPECT_TRUE(texts(window->inspector_column()).empty());
  // With the pane closed, the hint goes back to the page's own.
  EXPECT_EQ(window->hint(), "esc to go back");
}

}  // namespace
}  // namespace vesk_app::ask
