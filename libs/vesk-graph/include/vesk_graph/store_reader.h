#pragma once
// The store handle the graph reads through. Graph operations only read; they run on the writer
// of the main loop, the serving connection of the request threads and the read-only handles of
// command-line tools alike.

#include "vesk_store/store.h"

namespace vesk_graph {

using StoreReader = vesk_store::StoreReader;

}  // namespace vesk_graph
