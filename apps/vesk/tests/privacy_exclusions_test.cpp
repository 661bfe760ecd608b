// Privacy exclusions: the installed applications and their identifiers, the three lists with
// their failures, adding and removing, and forgetting what was captured before an exclusion.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <deque>
#include <fstream>

#include "modal_support.h"
#include "qt_support.h"
#include "scripted_daemon.h"
#include "vesk_app/application_picker.h"
#include "vesk_app/desktop_entries.h"
#include "vesk_app/display_formats.h"
#include "vesk_app/forget_excluded_data.h"
#include "vesk_app/privacy_exclusions_window.h"
#include "vesk_testing/scoped_env.h"
#include "vesk_testing/temp_home.h"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;
namespace proto = vesk_server::proto;
using vesk_app_test::click;
using vesk_app_test::ModalAnswerer;
using vesk_app_test::pump_until;
using Mode = PrivacyExclusionsWindow::Mode;

// Creates the missing folders, then writes the file, replacing any earlier contents.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Applications installed in a fresh home: the user's own folder shadows the system's.
class InstalledApplications {
 public:
  // The user folder becomes XDG_DATA_HOME and the system folder XDG_DATA_DIRS. The two ScopedEnv
  // members are declared after the paths, so the paths are already initialised when the
  // initialisers read them.
  explicit InstalledApplications(const fs::path& root)
      : user_(root / "share"), system_(root / "system"), home_("XDG_DATA_HOME", user_.string()),
        dirs_("XDG_DATA_DIRS", system_.string()) {
    // The user's Maps entry has a German name, an icon that does not exist and an action section.
    // Its expected row still reads "Maps", and it shadows the system's "Old Maps".
    write(user_ / "applications" / "org.gnome.Maps.desktop",
          "[Desktop Entry]\nType=Application\nName=Maps\nName[de]=Karten\nIcon=/nowhere/maps.png\nStartupWMClass=maps\n"
          "[Desktop Action new]\nName=New Window\n");
    write(user_ / "applications" / "1password.desktop",
          "[Desktop Entry]\nType=Application\nName=1Password\nStartupWMClass=1Password\n");
    // The entry in the kde subfolder gets the desktop id "kde-konsole", and the nameless entry is
    // shown by its file name. The NoDisplay entry is listed as unlisted. The Hidden user entry
    // removes the system's "Retired System", and the Link entry is not an application, so neither
    // appears in the rows.
    write(user_ / "applications" / "kde" / "konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\n");
    write(user_ / "applications" / "nameless.desktop", "[Desktop Entry]\nType=Application\nStartupWMClass=Nameless\n");
    write(user_ / "applications" / "settings-daemon.desktop",
          "[Desktop Entry]\nType=Application\nName=Settings Daemon\nNoDisplay=true\n");
    write(user_ / "applications" / "retired.desktop", "[Desktop Entry]\nType=Application\nName=Retired\nHidden=true\n");
    write(system_ / "applications" / "retired.desktop", "[Desktop Entry]\nType=Application\nName=Retired System\n");
    write(system_ / "applications" / "gimp.desktop", "[Desktop Entry]\nType=Application\nName=GIMP\n");
    write(system_ / "applications" / "org.gnome.Maps.desktop", "[Desktop Entry]\nType=Application\nName=Old Maps\n");
    write(system_ / "applications" / "readme.desktop", "[Desktop Entry]\nType=Link\nName=Read me\n");
  }

 private:
  fs::path user_, system_;
  vesk_testing::ScopedEnv home_, dirs_;
};

TEST(DesktopEntriesTest, IdentifiersAreWhatCaptureReportsForTheWindows) {
  struct Case {
    const char* desktop_id;
    const char* wm_class;
    const char* expected;
  } cases[] = {
      {"org.gnome.Maps", "maps", "org.gnome.Maps"},    // announced on the window by its toolkit
      {"code", "Code", "Code"},                        // known by its window class
      {"gimp", "", "gimp"},                            // the id itself, compared ignoring case
      {"1password", "1Password", "com.1password.1password"},  // the built-in rules' identifier
      {"bitwarden", "Bitwarden", "com.bitwarden.desktop"},
      {"com.bitwarden.desktop", "Bitwarden", "com.bitwarden.desktop"},
  };
  for (const Case& c : cases) EXPECT_EQ(bundle_id_for(c.desktop_id, c.wm_class), c.expected) << c.desktop_id;
}

TEST(DesktopEntriesTest, InstalledApplicationsFromTheDataFolders) {
  vesk_testing::TempHome home;
  InstalledApplications installed(home.path());
  QStringList rows;
  // Each row reads desktop_id=row name/bundle id, with unlisted entries marked.
  for (const InstalledApplication& app : installed_applications())
    rows << app.desktop_id + "=" + app.row_name() + "/" + app.bundle_id + (app.listed ? "" : " (unlisted)");
  // Sorted by name; the user's Maps shadows the system's, and the user's hidden entry the system's.
  EXPECT_EQ(rows.join(" | ").toStdString(),
            "1password=1Password/com.1password.1password | gimp=GIMP/gimp | kde-konsole=Konsole/kde-konsole | "
            "org.gnome.Maps=Maps/org.gnome.Maps | nameless=nameless.desktop/Nameless | "
            "settings-daemon=Settings Daemon/settings-daemon (unlisted)");
  // Looking up "NAMELESS" finds the entry, whose bundle id "Nameless" comes from its window class.
  // Its question name, "nameless", is not its row name, "nameless.desktop".
  const auto nameless = installed_application("NAMELESS");
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->question_name(), "nameless");
  // An id with no installed entry gives an empty result.
  EXPECT_FALSE(installed_application("org.example.Gone"));
}

TEST(ForgetTextsTest, SummaryCountsEverythingExactly) {
  // For one frame, one line and two sightings the summary uses singular and plural words as the
  // counts need: "1 screenshot record", "0 memory items", "1 item". 2048 bytes read "2 KB".
  // Passing true adds the sentence about other applications and agent conversations.
  const auto preview = parse_reply(R"({"kind":"app_forget_preview","bundle_id":"x","frames":1,"text_lines":1,)"
                                   R"("sightings":2,"nodes_deleted":0,"nodes_kept":1,"kept_sightings_lost":1,"bytes_freed":2048})");
  ASSERT_TRUE(preview);
  EXPECT_EQ(deletion_summary(*preview, true),
            "This irreversibly deletes 1 screenshot record and pixels (2 KB), 1 extracted text line, and 2 memory "
            "sightings.\n\n0 memory items will be deleted. 1 item will remain but lose 1 sighting. Other applications "
            "and agent conversations are not included. This cannot be undone.");
  // A negative byte count reads "Zero KB", and passing false leaves out the sentence about other
  // applications.
  const auto rule = parse_reply(R"({"kind":"rule_forget","frames":3,"text_lines":40,"sightings":0,"nodes_deleted":2,)"
                                R"("nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":-5})");
  EXPECT_EQ(deletion_summary(*rule, false),
            "This irreversibly deletes 3 screenshot records and pixels (Zero KB), 40 extracted text lines, and 0 memory "
            "sightings.\n\n2 memory items will be deleted. 0 items will remain but lose 0 sightings. This cannot be undone.");
  // A count the daemon did not give: no confirmation can be built on it.
  const auto partial = parse_reply(R"({"kind":"rule_forget","frames":3,"text_lines":"many","sightings":0,)"
                                   R"("nodes_deleted":2,"nodes_kept":0,"kept_sightings_lost":0,"bytes_freed":0})");
  EXPECT_FALSE(deletion_summary(*partial, false));
}

TEST(ForgetTextsTest, ByteCountsAsFileManagersWriteThem) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {{-1, "Zero KB"}, {0, "Zero KB"},       {1, "1 byte"},          {999, "999 bytes"},
               {2048, "2 KB"},  {1'500'000, "1.5 MB"}, {2'000'000, "2 MB"}, {2'250'000'000, "2.25 GB"}};
  for (const Case& c : cases) EXPECT_EQ(file_size_text(c.bytes), c.text) << c.bytes;
}

// These three builders wrap a rule list in the matching reply type. The brace lists in SetUp give
// each rule's id and value.
proto::Response app_rules(std::vector<proto::AppBlockRule> rules) {
  proto::Response::AppBlocks r;
  r.rules = std::move(rules);
  return r;
}
proto::Response website_rules(std::vector<proto::WebsiteBlockRule> rules) {
  proto::Response::WebsiteBlocks r;
  r.rules = std::move(rules);
  return r;
}
proto::Response title_rules(std::vector<proto::WindowTitleBlockRule> rules) {
  proto::Response::WindowTitleBlocks r;
  r.rules = std::move(rules);
  return r;
}
// The counts grow with the number of frames. For 3 frames there are 30 text lines, 6 sightings and
// 450'000 bytes, which read "450 KB". For 1 frame the bytes read "150 KB". The node counts stay at
// 1, 2 and 3.
vesk_types::forget::ForgetRuleCounts counts(std::uint64_t frames) {
  vesk_types::forget::ForgetRuleCounts c;
  c.frames = frames;
  c.text_lines = frames * 10;
  c.sightings = frames * 2;
  c.nodes_deleted = 1;
  c.nodes_kept = 2;
  c.kept_sightings_lost = 3;
  c.bytes_freed = static_cast<std::int64_t>(frames) * 150'000;
  return c;
}
proto::Response app_preview(std::uint64_t frames) {
  proto::Response::AppForgetPreview p;
  // Assigning through a reference to the base sets only the counts, so the fields of the reply
  // itself are set separately afterwards.
  static_cast<vesk_types::forget::ForgetRuleCounts&>(p) = counts(frames);
  p.bundle_id = "com.1password.1password";
  return p;
}
// The preview is built with applied false and the forget reply with applied true. Both name the
// website rule for news.example.com.
proto::Response rule_forget(std::uint64_t frames, bool applied) {
  proto::Response::RuleForget r;
  static_cast<vesk_types::forget::ForgetRuleCounts&>(r) = counts(frames);
  r.rule_kind = "url_host";
  r.value = "news.example.com";
  r.applied = applied;
  return r;
}

class PrivacyExclusionsTest : public ::testing::Test {
 protected:
  // Two application rules are answered, one installed and one, org.example.Gone, without an entry.
  // Tests call SetUp again to bring these answers back after a scripted failure.
  void SetUp() override {
    ASSERT_NE(vesk_app_test::qt_app("offscreen"), nullptr);
    daemon.answer("app_blocks", app_rules({{1, "com.1password.1password"}, {2, "org.example.Gone"}}));
    daemon.answer("website_blocks", website_rules({{7, "news.example.com"}}));
    daemon.answer("window_title_blocks", title_rules({{9, "payroll"}, {10, "private"}}));
  }
  void TearDown() override { window.reset(); }

  // Returns true for either outcome: a loaded list hides the load state, and a failure shows
  // retry. The tests check is_loaded separately when the outcome matters.
  bool loaded() {
    return pump_until([&] { return window->load_state()->isHidden() || window->retry_button()->isVisible(); });
  }
  // The title and detail of each row.
  std::string rows() {
    QStringList out;
    for (int i = 0; i < window->table()->count(); ++i) {
      QWidget* row = window->table()->itemWidget(window->table()->item(i));
      out << row->findChild<QLabel*>("title")->text() + " / " + row->findChild<QLabel*>("detail")->text();
    }
    return out.join(" | ").toStdString();
  }
  void choose(Mode mode) {
    click(window->section_button(mode));
    ASSERT_TRUE(loaded());
  }
  // Clicks the centre of the row inside the viewport, the way a user selects it.
  void select_row(int row) {
    QListWidget* table = window->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row)).center());
  }

  // The temporary home and the environment come first, so the installed entries are written under
  // that home. The window is constructed last, on the client, before SetUp has scripted any
  // answer; it loads only when shown.
  vesk_testing::TempHome home;
  vesk_testing::ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  InstalledApplications installed{home.path()};
  vesk_app_test::ScriptedDaemon daemon;
  DaemonClient client;
  std::unique_ptr<PrivacyExclusionsWindow> window = std::make_unique<PrivacyExclusionsWindow>(client);
};

TEST_F(PrivacyExclusionsTest, EachListShowsItsRules) {
  window->show();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(window->heading()->text(), "Applications Vesk must not capture");
  // The installed 1Password is shown by its name. The rule without an installed entry is titled
  // "Application not currently installed".
  EXPECT_EQ(rows(), "1Password / com.1password.1password | Application not currently installed / org.example.Gone");
  EXPECT_FALSE(window->empty_label()->isVisible());
  choose(Mode::websites);
  EXPECT_EQ(window->heading()->text(), "Websites Vesk must not capture");
  EXPECT_EQ(window->add_button()->text(), "Add website\u2026");
  EXPECT_EQ(rows(), "news.example.com / Includes subdomains");
  choose(Mode::window_titles);
  EXPECT_EQ(rows(), "payroll / Case-insensitive substring | private / Case-insensitive substring");
  daemon.answer("window_title_blocks", title_rules({}));
  click(window->section_button(Mode::window_titles));
  // Showing the window reloads it, so the empty reply just scripted is read, and the empty label
  // appears.
  window->show();
  ASSERT_TRUE(pump_until([&] { return window->empty_label()->isVisible(); }));
  EXPECT_EQ(window->empty_label()->text(), "No window-title exclusions yet.");
}

// A list that could not be read is never shown as empty, and nothing in it can be removed.
TEST_F(PrivacyExclusionsTest, FailedListIsNeverShownEmpty) {
  for (const Mode mode : {Mode::applications, Mode::websites, Mode::window_titles}) {
    window->show();
    choose(mode);
    select_row(0);
    ASSERT_TRUE(window->remove_button()->isEnabled());
    // The op is picked by the mode's integer value, so this table relies on the modes being
    // ordered applications, websites, window titles.
    const char* op[] = {"app_blocks", "website_blocks", "window_title_blocks"};
    daemon.fail(op[static_cast<int>(mode)]);
    window->show();  // every show reloads
    ASSERT_TRUE(pump_until([&] { return window->retry_button()->isVisible(); }));
    EXPECT_EQ(window->load_state()->text(), "Could not load privacy exclusions. Vesk could not look; this is not an empty list.");
    EXPECT_FALSE(window->empty_label()->isVisible());
    EXPECT_FALSE(window->remove_button()->isEnabled());
    EXPECT_TRUE(window->add_button()->isEnabled());
    EXPECT_FALSE(window->is_loaded());
    EXPECT_EQ(window->table()->count(), 0);
    // Restores the answers, so the retry that follows loads the list again.
    SetUp();
    click(window->retry_button());
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(window->is_loaded());
  }
}

TEST_F(PrivacyExclusionsTest, SwitchingSectionsDropsTheEarlierList) {
  window->show();
  ASSERT_TRUE(loaded());
  // The websites reply is held back until the titles section is chosen. When that late reply
  // arrives, it must not replace the titles list.
  daemon.hold("website_blocks");
  click(window->section_button(Mode::websites));
  click(window->section_button(Mode::window_titles));
  daemon.release("website_blocks");
  ASSERT_TRUE(pump_until([&] { return window->is_loaded(); }));
  EXPECT_EQ(window->heading()->text(), "Window titles Vesk must not capture");
  EXPECT_EQ(rows(), "payroll / Case-insensitive substring | private / Case-insensitive substring");
}

TEST_F(PrivacyExclusionsTest, RemovingAsksFirstAndReportsFailure) {
  window->show();
  choose(Mode::websites);
  select_row(0);
  {
    // The answerer lives only for this block. Its timer stops at the closing brace, so it answers
    // no later dialog.
    ModalAnswerer keep(ModalAnswerer::choose("Cancel"));
    click(window->remove_button());
    EXPECT_EQ(keep.alerts, std::vector<std::string>{
                               "Allow future capture of this website? / Vesk will be allowed to capture news.example.com "
                               "after this rule is removed. Existing data is unchanged. / [Remove exclusion, Cancel]"});
  }
  EXPECT_TRUE(daemon.requests_of("unblock_website").empty());
  {
    ModalAnswerer remove(ModalAnswerer::choose("Remove exclusion"));
    click(window->remove_button());
    // The wait stays inside the block, keeping the answerer alive until the unblock request has
    // gone out.
    ASSERT_TRUE(pump_until([&] { return daemon.requests_of("unblock_website").size() == 1; }));
  }
  EXPECT_EQ(daemon.requests_of("unblock_website")[0], R"({"op":"unblock_website","rule_id":7})");
  // Once the rule is removed, the window asks for the website list a second time.
  ASSERT_TRUE(pump_until([&] { return daemon.requests_of("website_blocks").size() == 2; }));  // reloaded
  ASSERT_TRUE(loaded());
  // The daemon no longer has the rule: its error reads as no answer.
  daemon.fail("unblock_website");
  select_row(0);
  // Answers the confirmation with "Remove exclusion" and every other alert, such as the failure
  // report, with OK.
  ModalAnswerer answerer([](QWidget* dialog) {
    auto* alert = dynamic_cast<Alert*>(dialog);
    click(alert->button(alert->button_titles().contains("Remove exclusion") ? "Remove exclusion" : "OK"));
  });
  click(window->remove_button());
  ASSERT_TRUE(pump_until([&] { return answerer.alerts.size() == 2; }));
  EXPECT_EQ(answerer.alerts[1], "Could not remove that exclusion. / The daemon did not answer. / [OK]");
}

// What the user typed goes to the daemon as typed; the question about earlier data follows only
// when something was captured, and nothing is deleted without the critical confirmation.
TEST_F(PrivacyExclusionsTest, AddingAWebsiteOffersToForgetWhatWasCaptured) {
  // With no frames captured, only the first alert appears. With 3 frames the forget question
  // follows. Only the case that reaches "Forget existing data" sends forget_rule.
  struct Case {
    const char* what;
    std::uint64_t frames;
    std::vector<QString> answers;  // the button chosen in each alert, in order
    std::vector<std::string> alerts;
    bool forgets;
  } cases[] = {
      {"nothing captured", 0, {"Exclude website"}, {"Exclude a website"}, false},
      {"keep", 3, {"Exclude website", "Keep existing data"}, {"Exclude a website", "Also forget what Vesk already captured from that website?"}, false},
      {"review then keep", 3, {"Exclude website", "Review what would be deleted", "Keep existing data"},
       {"Exclude a website", "Also forget what Vesk already captured from that website?",
        "Permanently forget existing data from that website?"}, false},
      {"forget", 3, {"Exclude website", "Review what would be deleted", "Forget existing data", "OK"},
       {"Exclude a website", "Also forget what Vesk already captured from that website?",
        "Permanently forget existing data from that website?", "Existing data from that website was forgotten."}, true},
  };
  window->show();
  choose(Mode::websites);
  for (const Case& c : cases) {
    // The replies are set again for each case, and the request counts are taken first, so only
    // this case's requests are compared.
    daemon.answer("forget_rule_preview", rule_forget(c.frames, false));
    daemon.answer("forget_rule", rule_forget(c.frames, true));
    const auto forgets_before = daemon.requests_of("forget_rule").size();
    const auto previews_before = daemon.requests_of("forget_rule_preview").size();
    std::deque<QString> answers(c.answers.begin(), c.answers.end());
    std::vector<std::string> messages;
    std::vector<std::string> texts;
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* alert = dynamic_cast<Alert*>(dialog);
      ASSERT_NE(alert, nullptr);
      messages.push_back(alert->message().toStdString());
      texts.push_back(alert->informative().toStdString());
      // Only the first alert has a text field. It is clicked to give it focus before the text is
      // typed.
      if (auto* field = alert->findChild<QLineEdit*>()) {
        EXPECT_EQ(field->placeholderText(), "example.com");
        click(field);
        QTest::keyClicks(field, "https://News.Example.com/path?q=1");
      }
      // Running out of scripted answers means an alert came up that the case did not expect.
      ASSERT_FALSE(answers.empty()) << alert->message().toStdString();
      const QString button = answers.front();
      answers.pop_front();
      click(alert->button(button));
    });
    click(window->add_button());
    ASSERT_TRUE(pump_until([&] { return daemon.requests_of("forget_rule_preview").size() > previews_before; })) << c.what;
    ASSERT_TRUE(pump_until([&] { return answers.empty(); })) << c.what;
    // A round trip on the same lane: every reply sent before it has been handled.
    bool after = false;
    client.send(requests::hello(), [&](std::optional<Reply>) { after = true; });
    ASSERT_TRUE(pump_until([&] { return after && answers.empty(); }));
    EXPECT_EQ(messages, c.alerts) << c.what;
    // The host goes out exactly as typed, with its capital letters, path and query. The preview
    // request uses the same text.
    EXPECT_EQ(daemon.requests_of("block_website").back(), R"({"op":"block_website","host":"https://News.Example.com/path?q=1"})");
    EXPECT_EQ(daemon.requests_of("forget_rule_preview").back(),
              R"({"op":"forget_rule_preview","kind":"url_host","value":"https://News.Example.com/path?q=1"})");
    EXPECT_EQ(daemon.requests_of("forget_rule").size() - forgets_before, c.forgets ? 1u : 0u) << c.what;
    // The informative texts are indexed by alert: the second is the forget question, the third the
    // review built from counts(3), and the fourth the result.
    if (texts.size() >= 2) {
      EXPECT_EQ(texts[1], "The exclusion is active and stops new capture. 3 screenshot records taken before it stay "
                          "unless you forget them now.");
    }
    if (texts.size() >= 3) {
      EXPECT_EQ(texts[2], "This irreversibly deletes 3 screenshot records and pixels (450 KB), 30 extracted text lines, "
                          "and 6 memory sightings.\n\n1 memory item will be deleted. 2 items will remain but lose 3 "
                          "sightings. This cannot be undone.");
    }
    if (c.forgets) {
      EXPECT_EQ(texts[3], "Removed 3 screenshot records. The exclusion remains active.");
    }
  }
}

TEST_F(PrivacyExclusionsTest, FailedAddsSayWhatFailed) {
  struct Case {
    Mode mode;
    const char* op;
    const char* first_button;
    const char* failure;
  } cases[] = {
      {Mode::websites, "block_website", "Exclude website", "Could not exclude that website."},
      {Mode::window_titles, "block_window_title", "Exclude matching windows", "Could not add that title exclusion."},
  };
  window->show();
  for (const Case& c : cases) {
    choose(c.mode);
    // Adding fails, so the first alert is followed by a failure alert, and no forget preview is
    // asked for.
    daemon.fail(c.op);
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* alert = dynamic_cast<Alert*>(dialog);
      // The same text is typed in both modes. The window-title request checked at the end carries
      // it as the phrase.
      if (auto* field = alert->findChild<QLineEdit*>()) QTest::keyClicks(field, "Payroll");
      // The failure alert has no button with the first title, so OK is clicked there.
      click(alert->button(alert->button(c.first_button) != nullptr ? c.first_button : "OK"));
    });
    click(window->add_button());
    ASSERT_TRUE(pump_until([&] { return answerer.alerts.size() == 2; })) << c.op;
    EXPECT_EQ(answerer.alerts[1], std::string(c.failure) + " / The daemon did not answer. / [OK]");
    EXPECT_TRUE(daemon.requests_of("forget_rule_preview").empty());
  }
  EXPECT_EQ(daemon.requests_of("block_window_title").back(), R"({"op":"block_window_title","phrase":"Payroll"})");
}

// A new user excludes an application and forgets what it captured, with the mouse alone.
TEST_F(PrivacyExclusionsTest, ExcludeAnApplicationWithTheMouseAlone) {
  // One frame: the preview and the result both use counts(1), that is 150 KB, 10 text lines and 2
  // sightings.
  daemon.answer("forget_app_preview", app_preview(1));
  proto::Response::AppForgot forgot;
  static_cast<vesk_types::forget::ForgetRuleCounts&>(forgot) = counts(1);
  forgot.bundle_id = "com.1password.1password";
  daemon.answer("forget_app", forgot);
  window->show();
  ASSERT_TRUE(loaded());
  std::vector<std::string> seen;
  ModalAnswerer answerer([&](QWidget* dialog) {
    // The application picker is not an Alert, so it is answered by selecting the 1Password row and
    // clicking exclude, and nothing is recorded for it.
    if (auto* picker = dynamic_cast<ApplicationPicker*>(dialog)) {
      QListWidget* list = picker->list();
      auto found = list->findItems("1Password", Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
      click(picker->exclude_button());
      return;
    }
    auto* alert = dynamic_cast<Alert*>(dialog);
    ASSERT_NE(alert, nullptr);
    seen.push_back(vesk_app_test::describe(*alert));
    // The exclusion alert's check box is ticked to also forget. Each alert is then answered with
    // its first button: exclude, forget, OK.
    if (auto* box = alert->findChild<QCheckBox*>()) {
      seen.push_back(box->text().toStdString());
      EXPECT_TRUE(box->isEnabled());
      click(box);
    }
    click(alert->button(alert->button_titles().front()));
  });
  click(window->add_button());
  // Four entries: the exclusion alert, its box text, the forget confirmation, and the result.
  ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen[0], "Exclude 1Password from future capture? / Vesk will identify the application by "
                     "com.1password.1password. New frames from it will not be stored. Existing screenshots, extracted "
                     "text, and memory stay unless you select the separate option below. / [Exclude application, Cancel]");
  EXPECT_EQ(seen[1], "Also forget existing data from this application (1 screenshot)");
  EXPECT_EQ(seen[2], "Permanently forget existing data from 1Password? / This irreversibly deletes 1 screenshot record and "
                     "pixels (150 KB), 10 extracted text lines, and 2 memory sightings.\n\n1 memory item will be deleted. "
                     "2 items will remain but lose 3 sightings. Other applications and agent conversations are not "
                     "included. This cannot be undone. / [Forget existing data, Keep existing data]");
  EXPECT_EQ(seen[3], "Existing data from 1Password was forgotten. / Removed 1 screenshot record. The future-capture "
                     "exclusion remains active. / [OK]");
  EXPECT_EQ(daemon.requests_of("block_app"),
            std::vector<std::string>{R"({"op":"block_app","bundle_id":"com.1password.1password","app_name":"1Password"})"});
  // A second preview after the exclusion, so the counts are those of that moment.
  EXPECT_EQ(daemon.requests_of("forget_app_preview").size(), 2u);
  EXPECT_EQ(daemon.requests_of("forget_app"), std::vector<std::string>{R"({"op":"forget_app","bundle_id":"com.1password.1password"})"});
}

TEST_F(PrivacyExclusionsTest, AnApplicationWithoutCapturesCannotBeForgotten) {
  daemon.answer("forget_app_preview", app_preview(0));
  // The window is rebuilt with a chooser that returns the nameless entry without showing the
  // picker dialog. The first modal dialog is therefore the exclusion alert.
  window = std::make_unique<PrivacyExclusionsWindow>(client, [](QWidget*) {
    return installed_application("nameless");
  });
  window->show();
  ASSERT_TRUE(loaded());
  std::vector<std::string> seen;
  ModalAnswerer answerer([&](QWidget* dialog) {
    auto* alert = dynamic_cast<Alert*>(dialog);
    seen.push_back(alert->message().toStdString());
    auto* box = alert->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    // The preview reports no frames, so the box says there is nothing to forget and is disabled.
    seen.push_back(box->text().toStdString() + (box->isEnabled() ? "" : " (disabled)"));
    click(alert->button("Exclude application"));
  });
  click(window->add_button());
  ASSERT_TRUE(pump_until([&] { return daemon.requests_of("block_app").size() == 1; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"Exclude nameless from future capture?",
                                            "No existing captures from this application (disabled)"}));
  // The bundle id comes from the entry's window class and the name from its question name.
  EXPECT_EQ(daemon.requests_of("block_app")[0], R"({"op":"block_app","bundle_id":"Nameless","app_name":"nameless"})");
  // The application list is asked for again after the block.
  ASSERT_TRUE(pump_until([&] { return daemon.requests_of("app_blocks").size() == 2; }));
  EXPECT_EQ(daemon.requests_of("forget_app_preview").size(), 1u);  // no forgetting without the box
}

}  // namespace
}  // namespace vesk_app
