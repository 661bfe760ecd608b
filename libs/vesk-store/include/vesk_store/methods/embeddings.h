#pragma once
// Store methods of one family, split into a read half (every handle) and a write half (the
// writer only); see vesk_store/store.h.
//
// Node embeddings: the models that vectors are computed with, the live nodes still lacking a
// vector for a model, and the vectors themselves.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_store/error.h"
#include "vesk_store/methods/handles.h"
#include "vesk_types/ids.h"

namespace vesk_store::embeddings {

// Where a walk over the vectors of a model in storing order stands: past the vector of `node`
// stored at `stored_at_ms`. A vector written again moves to the end of that order.
struct VectorCursor {
  std::int64_t stored_at_ms = 0;
  vesk_types::NodeId node;

  friend auto operator<=>(const VectorCursor&, const VectorCursor&) = default;
};

struct StoredVector {
  vesk_types::NodeId node;
  std::vector<float> vector;
  VectorCursor position;
};

}  // namespace vesk_store::embeddings

namespace vesk_store::detail {

class EmbeddingsReads {
 public:
  // Id and label of live nodes without a vector for the model, lowest id first, at most `limit`,
  // each with an id above `after`.
  Result<std::vector<std::pair<vesk_types::NodeId, std::string>>> nodes_missing_embedding(
      std::string_view model, std::uint64_t limit, vesk_types::NodeId after = {});
  // Every vector of the model (live or retired node), lowest node id first.
  Result<std::vector<std::pair<vesk_types::NodeId, std::vector<float>>>> node_embeddings(std::string_view model);
  // How many vectors of the model are stored (live or retired node).
  Result<std::int64_t> embedding_count(std::string_view model);
  // The vectors of the model stored after the cursor, in storing order, at most `limit`.
  Result<std::vector<embeddings::StoredVector>> node_embeddings_after(std::string_view model,
                                                                      embeddings::VectorCursor after,
                                                                      std::uint64_t limit);
  // Hands every vector of the model to `visit`, lowest node id first, one at a time: a walk over
  // all of them without holding them all.
  Result<void> each_node_embedding(std::string_view model,
                                   const std::function<void(vesk_types::NodeId, std::span<const float>)>& visit);
  // The vectors of the model of these nodes (those that have one), lowest node id first.
  Result<std::vector<std::pair<vesk_types::NodeId, std::vector<float>>>> node_embeddings_of(
      std::string_view model, std::span<const vesk_types::NodeId> nodes);

 protected:
  EmbeddingsReads() = default;
  ~EmbeddingsReads() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  StoreReader& self();
  vesk_sqlite::Connection& connection();
};

class EmbeddingsWrites {
 public:
  // Registers a model (normalization "l2" or "none"); the first registration of a model stands,
  // a later one with other values changes nothing and is no error.
  Result<void> register_embedding_model(std::string_view model, std::string_view revision, std::int64_t dim,
                                        std::string_view normalization, std::int64_t now_ms);
  // Writes the node's vector for the model, replacing an earlier one of the same length. A vector
  // of another length than the stored one, an empty one, or one for an unregistered model is
  // refused by the table.
  Result<void> put_node_embedding(vesk_types::NodeId node, std::string_view model, std::span<const float> vector,
                                  std::int64_t now_ms);

 protected:
  EmbeddingsWrites() = default;
  ~EmbeddingsWrites() = default;

 private:
  // The handle these methods belong to and its connection (defined where the handle is complete).
  Store& self();
  vesk_sqlite::Connection& connection();
};

}  // namespace vesk_store::detail
