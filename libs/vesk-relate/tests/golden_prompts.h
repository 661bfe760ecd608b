#pragma once
// The two prompts exactly as the provider must receive them, written out in full here so that
// an edit of a prompt in the code shows up as a failing test.

#include <string>
#include <string_view>

namespace vesk_relate::testing {

// The relation prompt up to and including its last line before the numbered texts.
inline constexpr std::string_view kGoldenRelationHead = R"golden(Below is text read off a person's screen by OCR, in reading order, across a few consecutive screens. Some lines are misrecognised.

Return TWO arrays.

"entities": the things this text names, each an object with keys label, kind, lifecycle, confidence.
kind: one of person, org, project, task, decision, open_question, blocker, event, outcome, repo, file, issue, url.
A task is work someone has not finished. A decision is a conclusion someone has reached. An open_question is something raised and not answered. A blocker prevents current work from advancing. An event is a meaningful occurrence. An outcome is an observed result. For these six work-state kinds the label is the sentence as written, not a summary of it.
These six describe the work of the person whose screen this is, now. Text can also merely describe work: documentation, a design document, a commit message, a changelog, an article, a test fixture, a status file listing what is done and undone. Reading about a decision is not making one, and a sentence that reports finished work is not an unfinished task. When the text is a record or a description rather than this person's live work, name it with one of the other kinds or leave it out.
lifecycle: for task and open_question, use open while unfinished, resolved only when the text explicitly says that same item finished or was answered, and reopened only when it explicitly became active again. Use open for every other kind.
For people, use the full name where the text shows one.

"relations": the connections between them, each an object with keys src, dst, relation, src_type, dst_type, confidence.
src and dst: the two things being related, each a plain string.
relation: one of decided, works_on, proposed, reviewed, blocked_by, depends_on, mentions, owns, or your own short verb if none fits.
src_type and dst_type: from the same list as kind.

Do not report the application a window belongs to. Which program was on screen is already recorded and is not one of the things being asked for.

confidence, in both arrays: 0.9 and up if the text states it, 0.7 to 0.9 if a careful reader would infer it, below 0.7 if you are guessing.

Name things exactly as the text spells them. Do not expand an abbreviation and do not correct a spelling. Never name a thing the text does not contain. At most 20 entities and 10 relations, the clearest ones.

Text:
)golden";

// The profile prompt around its two insertion points.
inline std::string golden_profile(std::string_view things, std::string_view connections) {
  return std::string(R"golden(Below is what a personal memory system has recorded about one person's work, ranked by how much evidence there is for each. It was gathered from their screen over weeks.

Things:
)golden") + std::string(things) +
         R"golden(
Connections between them:
)golden" + std::string(connections) +
         R"golden(
Write a short profile of this person's work: what they are building, what they are deciding, who they work with, what is unfinished.

Return an array called claims. Each claim is an object with keys text and cites.
text: one sentence, plain, no markdown.
cites: the names from the Things list above that this sentence rests on, copied exactly as they are spelled there. Cite the name only, not the parenthesis after it: for a line reading - alpha (project, 9 sources), the citation is alpha. At least one.

Describe the work, not the person. Do not infer a job title, a seniority, a personality, a mood, a nationality, an employer or anything else about who they are. Every sentence must be supported by the labels it cites; if you cannot cite it, do not write it.

At most 8 claims, the ones with the most evidence behind them, and under 100 words in total. Put the best supported first: anything over that length is dropped from the end.)golden";
}

}  // namespace vesk_relate::testing
