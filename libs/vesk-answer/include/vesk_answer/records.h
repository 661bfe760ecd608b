#pragma once
// What passes between the request handler and an answerer: the question with its snippets and the
// user's corrections, the cited claims and the answer that come back, the record of what left the
// machine, and the ways an answer fails.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk_answer {

// One earlier judgement of the user on a claim.
struct Correction {
  std::int64_t feedback_id = 0;
  // "fact_wrong", "source_unsupported" or "stale"; any other text is shown to the model and
  // otherwise ignored.
  std::string kind;
  std::string claim;
  std::vector<std::size_t> rejected_sources;  // zero-based indexes into the snippets
  std::int64_t cutoff_ms = 0;                 // "stale": evidence at or before it no longer counts

  friend bool operator==(const Correction&, const Correction&) = default;
};

// The question handed to an answerer; the caller owns it.
struct Ask {
  std::string question;
  std::vector<std::string> snippets;  // snippet k is shown to the model as number k+1
  // Parallel to `snippets`, the capture time of each snippet's frame; may be shorter.
  std::vector<std::int64_t> captured_at_ms;
  std::vector<Correction> corrections;
};

// One reading of an unresolved claim; credentials already put back in both texts.
struct Interpretation {
  std::string text;
  std::string quote;   // an exact excerpt of the snippet it rests on
  std::size_t source;  // zero-based index of that snippet

  friend bool operator==(const Interpretation&, const Interpretation&) = default;
};

// One cited sentence of an answer, its credentials put back.
struct Claim {
  std::string text;
  std::vector<std::size_t> sources;          // zero-based snippet indexes; may be empty
  std::vector<Interpretation> alternatives;  // empty, or exactly two

  friend bool operator==(const Claim&, const Claim&) = default;
};

// The request as it left the machine.
struct Outbound {
  std::string endpoint;
  std::string model;
  std::string body;
  std::uint64_t redactions = 0;  // credential spans replaced in the user message

  friend bool operator==(const Outbound&, const Outbound&) = default;
};

struct Answer {
  std::string text;  // the claims joined by one space, or the correction-conflict sentence
  std::vector<Claim> claims;
  std::uint64_t miscited_citations = 0;  // citation numbers that named no snippet sent
  std::uint64_t dropped_claims = 0;      // claims whose every citation was such a number
  Outbound outbound;
};

// Why an answer failed.
struct AnswerError {
  // The service answered with an error status, or (status 200) with a reply the answerer cannot
  // use; `category` is then the reason phrase, or the answerer's sentence.
  struct Http {
    std::uint16_t status = 0;
    std::string category;
    std::optional<std::int64_t> reset_at;  // the "x-ratelimit-reset" header, when it reads as a number

    friend bool operator==(const Http&, const Http&) = default;
  };
  struct NotEnabled {
    friend bool operator==(const NotEnabled&, const NotEnabled&) = default;
  };
  struct Unconfigured {
    friend bool operator==(const Unconfigured&, const Unconfigured&) = default;
  };
  // No usable reply: the request failed, the body was unreadable, or the registration failed.
  struct Other {
    std::string message;

    friend bool operator==(const Other&, const Other&) = default;
  };

  std::variant<Http, NotEnabled, Unconfigured, Other> value;

  // "Http(429, \"Too Many Requests\", reset_at=17)" and the like, for logs and test failures.
  std::string debug() const;

  friend bool operator==(const AnswerError&, const AnswerError&) = default;
};

}  // namespace vesk_answer
