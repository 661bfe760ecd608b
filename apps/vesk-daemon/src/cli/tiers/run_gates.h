// The gates a one-off run keeps from its regular pass, and the batch both relation runs start from.
#pragma once

#include <optional>
#include <string_view>

#include "vesk_daemon/error.h"
#include "vesk_daemon/relations/relate_batch.h"

namespace vesk_store {
class StoreReader;
}

namespace vesk_daemon::cli::commands {

// The line saying what holds the run, or none: setup unfinished holds every run, then the tier's
// switch (`switch_key`) holds its own with `off_line`.
std::optional<std::string_view> held_run_line(vesk_store::StoreReader& store, std::string_view switch_key,
                                              std::string_view off_line);

// The batch the hosted relation pass would take next, under the stored privacy rules.
Result<std::optional<RelateBatch>> next_relation_batch(vesk_store::StoreReader& store);

}  // namespace vesk_daemon::cli::commands
