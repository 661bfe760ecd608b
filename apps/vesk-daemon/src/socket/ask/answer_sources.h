// What an answer rests on, in the lists the application shows under it: each claim with its
// frames, one evidence record per cited frame, and the remembered things those frames show that
// the answer or the question names, one entry per thing however many labels it was seen under.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vesk_answer/records.h"
#include "vesk_proto/records.h"
#include "vesk_proto/replies_ask.h"
#include "vesk_types/ids.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::socket {

// How useful a label is to show, greater being better: a relative path over a bare name over an
// absolute path, then fewer ASCII digits (held complemented), then more bytes.
using LabelQuality = std::tuple<std::uint8_t, std::uint64_t, std::size_t>;
LabelQuality label_quality(std::string_view label);

// The last path segment, lower-cased, with every "0" read as the letter "o" (text recognition
// confuses the two), so that two labels of one file meet.
std::string file_key(std::string_view label);

// One entry per thing, in order of first appearance, at most 8: candidates of one type with labels
// equal but for ASCII case, or files with one file key, merge into the first such entry, which
// keeps the better label.
std::vector<vesk_server::proto::RankedNode> collapse_answer_sources(
    std::span<const vesk_server::proto::RankedNode> candidates);

struct AnswerLists {
  std::vector<vesk_server::proto::AnswerClaim> claims;
  std::vector<vesk_server::proto::RankedNode> sources;
  std::vector<vesk_server::proto::Source> evidence;
};

// The three lists of an answered question. Snippet positions that name no snippet are skipped;
// store reads that fail leave out what they would have added, never the answer.
AnswerLists answer_lists(vesk_store::StoreReader& store, const vesk_answer::Answer& answer,
                         std::span<const vesk_types::FrameId> snippet_frames, std::string_view question);

}  // namespace vesk_daemon::socket
