// The agent-history backfill: each transcript that changed since its last complete read is parsed,
// its session upserted unless forgotten or refused by a rule, and its new messages stored and
// scanned for issue keys and URLs.
#include "vesk_daemon/passes/backfill.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "vesk_base/try.h"
#include "vesk_daemon/status_line.h"
#include "vesk_extract/extraction.h"
#include "vesk_extract/parse.h"
#include "vesk_extract/sessions.h"
#include "vesk_store/archive/skip_reason.h"
#include "vesk_store/blocklist/blocklist.h"
#include "vesk_store/knowledge/node.h"
#include "vesk_store/sessions/resume.h"
#include "vesk_types/dedup_key.h"
#include "vesk_types/sighting.h"
#include "vesk_types/url.h"

namespace vesk_daemon {

namespace {

namespace sessions = vesk_extract::sessions;

using Parser = std::optional<sessions::SessionFile> (*)(const std::filesystem::path&, sessions::ScanReport&);

struct Source {
  std::filesystem::path path;
  Parser parse;
};

struct Counters {
  sessions::ScanReport scan;
  bool stopped = false;  // the budget ran out
  std::uint64_t resumed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t refused = 0;
  std::uint64_t forgotten = 0;
  std::uint64_t nodes_touched = 0;
  std::uint64_t sightings_written = 0;
};

// The file's size and modification time in ns, when both can be read and the time is not before
// the epoch.
std::optional<std::pair<std::int64_t, std::int64_t>> stamp_of(const std::filesystem::path& path) {
  // Both reads use the error_code overloads, so a file that cannot be read gives nullopt instead
  // of throwing. read_file then neither skips nor stamps it, which means it is parsed again at
  // every pass.
  std::error_code failed;
  const auto size = std::filesystem::file_size(path, failed);
  if (failed) return std::nullopt;
  const auto written = std::filesystem::last_write_time(path, failed);
  if (failed) return std::nullopt;
  // The file_clock time is converted to system_clock so the count is measured from the system
  // clock's epoch, and it becomes comparable with the values that stamp_session_source stores.
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns < 0) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(size), static_cast<std::int64_t>(ns)};
}

// The issue keys and URLs of one new message, each as a node with a sighting on the message.
Result<void> scan_message(vesk_store::Store& store, const sessions::SessionFile& file, const sessions::Message& message,
                          std::int64_t message_id, std::int64_t now_ms, Counters& counters) {
  // One Extraction gathers the candidates from both scans, the issue keys and the URLs, so one
  // loop below files them all.
  vesk_extract::Extraction found;
  vesk_extract::parse::jira_keys_in(message.text, vesk_types::SourceKind::agent_session, found);
  // Each URL goes through strip_url_query before from_url sees it, so two mentions of one URL with
  // different queries give the same candidate.
  for (const auto& url : urls_in(message.text)) vesk_extract::parse::from_url(vesk_types::strip_url_query(url), found);

  // The dedup key is computed once per message from the agent, the conversation, the message time
  // and kBackfillBucketMs. Every sighting from this message therefore carries the same key.
  const auto dedup = vesk_types::DedupKey::compute(file.agent, file.conversation_id, message.observed_at_ms,
                                                   kBackfillBucketMs);
  // A node is upserted for each candidate as personal and not promotable. nodes_touched counts
  // upserts, so a node that already existed still adds one.
  for (const auto& candidate : found.candidates) {
    const auto node = VESK_TRY(store.upsert_node(
        vesk_store::knowledge::NewNode{.node_type = std::string(candidate.node_type),
                                       .label = candidate.label,
                                       .display_label = candidate.display,
                                       .metadata = std::nullopt,
                                       .ownership = vesk_store::knowledge::Ownership::personal,
                                       .promotable = false},
        now_ms));
    ++counters.nodes_touched;
    // Only a truthy result from record_sighting counts as written, so a sighting the store did not
    // add leaves sightings_written unchanged. A store error returns at once through VESK_TRY, and
    // the remaining candidates of this message go unscanned.
    const auto sighting = VESK_TRY(store.record_sighting(vesk_types::Sighting{
        .target = vesk_types::SightingTarget::node(node),
        .anchor = vesk_types::SightingAnchor::session_message(message_id),
        .observed_at_ms = message.observed_at_ms,
        .source_kind = vesk_types::SourceKind::agent_session,
        .extractor = std::string(kBackfillExtractor),
        .confidence = 1.0,
        .dedup_key = dedup}));
    if (sighting) ++counters.sightings_written;
  }
  return {};
}

// One transcript: parsed, checked against the rules and the forgotten list, its new messages filed.
Result<void> read_file(vesk_store::Store& store, const vesk_store::blocklist::Blocklist& rules, const Source& source,
                       std::int64_t now_ms, const BackfillBudget& spent, Counters& counters) {
  // The store keys sessions by the path as text. Both the unchanged check and the upsert below use
  // this string.
  const std::string path_text = source.path.string();
  const auto stamp = stamp_of(source.path);
  // A matching stamp skips the file before it is parsed. Without a stamp the check cannot be made,
  // so the file is read at every pass.
  if (stamp && VESK_TRY(store.session_source_unchanged(path_text, stamp->first, stamp->second))) {
    ++counters.unchanged;
    return {};
  }
  // The parser adds its own counts (sessions, messages, unrecognised and malformed records) to
  // counters.scan.
  const auto file = source.parse(source.path, counters.scan);
  if (!file) return {};  // read again at the next pass

  // Only a transcript that has a working directory is tested. Its cwd is given to the rules as a
  // window title, and any decision other than skip_allowed refuses the whole session before
  // anything is written.
  if (file->cwd) {
    const vesk_store::blocklist::Subject subject{.window_title = std::string_view(*file->cwd)};
    if (rules.decide(subject) != vesk_store::archive::skip_allowed) {
      ++counters.refused;
      return {};
    }
  }
  // An empty resume means the store will not keep this session. Otherwise resume carries the
  // session's id and next_seq, the first sequence number not yet stored.
  const auto resume = VESK_TRY(store.upsert_agent_session(
      file->agent, file->session_id, path_text,
      file->cwd ? std::optional<std::string_view>(*file->cwd) : std::nullopt, file->started_at_ms, now_ms));
  if (!resume) {
    ++counters.forgotten;
    return {};
  }
  // A next_seq of 1 or more means earlier passes already stored messages of this session, so this
  // read continues it.
  if (resume->next_seq >= 1) ++counters.resumed;

  for (const auto& message : file->messages) {
    // Messages below next_seq are skipped without spending budget. For example, with next_seq 5,
    // seqs 0 to 4 are passed over and seq 5 is the first one inserted.
    if (static_cast<std::int64_t>(message.seq) < resume->next_seq) continue;
    // The budget is checked before each new insert, so a pass stops between messages. An empty
    // BackfillBudget never stops the pass.
    if (spent && spent()) {
      counters.stopped = true;
      return {};  // not stamped: the next pass resumes after the last stored message
    }
    const auto inserted = VESK_TRY(store.insert_session_message(resume->session_id,
                                                                static_cast<std::int64_t>(message.seq), message.role,
                                                                message.text, message.observed_at_ms));
    // When the store returns no id, the message is not scanned and no sightings are anchored to
    // it.
    if (!inserted) continue;
    VESK_TRY(scan_message(store, *file, message, *inserted, now_ms, counters));
  }
  // Stamping comes only after every new message is filed. Any error above returns through VESK_TRY
  // before this line, so that file is read again at the next pass.
  if (stamp) VESK_TRY(store.stamp_session_source(resume->session_id, stamp->first, stamp->second));
  return {};
}

}  // namespace

Result<BackfillReport> backfill_into(vesk_store::Store& store, bool verbose, std::int64_t now_ms, std::ostream& out,
                                     const BackfillBudget& spent) {
  // The blocklist is loaded once and used for every file of this run.
  const auto rules = VESK_TRY(store.load_blocklist());

  // The roots are read in this order, so Claude transcripts are filed before Codex ones. When the
  // budget stops the run, the later files wait for the next pass.
  const std::array<std::tuple<std::optional<std::filesystem::path>, std::string_view, Parser>, 2> roots{{
      {sessions::claude_history_root(), sessions::kClaudeAgent, &sessions::parse_file},
      {sessions::codex_history_root(), sessions::kCodexAgent, &sessions::parse_codex_file},
  }};
  Counters counters;
  std::vector<Source> files;
  for (const auto& [root, agent, parse] : roots) {
    std::error_code failed;
    // A root that is absent, or that cannot be confirmed as a directory (an error counts as not
    // one), is passed over without a message.
    if (!root || !std::filesystem::is_directory(*root, failed)) continue;
    const auto found = sessions::discover(*root, counters.scan);
    if (verbose) out << fmt::format("{:>4} file(s)  {}  {}\n", found.size(), agent, root->string());
    for (const auto& path : found) files.push_back({path, parse});
  }
  // files is set from the discovered list after both roots are searched. Later counts and the
  // warning below compare against this number.
  counters.scan.files = files.size();

  for (const auto& source : files) {
    VESK_TRY(read_file(store, rules, source, now_ms, spent, counters));
    // Once read_file has set stopped, the remaining files are left for the next pass.
    if (counters.stopped) break;
  }

  if (verbose) {
    out << fmt::format("\nfiles {}  sessions {}  messages {}  resumed {}\nunrecognised records {}  malformed lines {}\n",
                       counters.scan.files, counters.scan.sessions, counters.scan.messages, counters.resumed,
                       counters.scan.unrecognised, counters.scan.malformed);
    if (counters.unchanged != 0) {
      out << fmt::format("{} file(s) unchanged since the last pass \u2014 not re-read\n", counters.unchanged);
    }
    if (counters.refused != 0) out << fmt::format("{} session(s) skipped by a blocklist rule\n", counters.refused);
    if (counters.forgotten != 0) {
      out << fmt::format("{} session(s) skipped \u2014 you forgot them\n", counters.forgotten);
    }
    out << fmt::format("nodes touched {}  sightings written {}\n", counters.nodes_touched, counters.sightings_written);
  }
  // The warning needs three things: the run finished, at least one file was actually read, and no
  // session came out. For example, 10 files with 10 unchanged give no warning, while 10 files with
  // 3 unchanged and 0 sessions report 7.
  if (!counters.stopped && counters.unchanged < counters.scan.files && counters.scan.sessions == 0) {
    status_line(fmt::format("NOTHING PARSED from {} session file(s) \u2014 that is a format change, not an empty machine",
                            counters.scan.files - counters.unchanged));
  }
  // The last field is false when the budget stopped the run before every file was read.
  return BackfillReport{counters.scan.sessions, counters.sightings_written, !counters.stopped};
}

}  // namespace vesk_daemon
