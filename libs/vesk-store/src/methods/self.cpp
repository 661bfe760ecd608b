// Each method family reaches its Store through self(); Store is complete here.

#include "vesk_store/store.h"

namespace vesk_store::detail {

Store& ArchiveMethods::self() { return static_cast<Store&>(*this); }
Store& BlocklistMethods::self() { return static_cast<Store&>(*this); }
Store& KnowledgeMethods::self() { return static_cast<Store&>(*this); }
Store& SemanticMethods::self() { return static_cast<Store&>(*this); }

}  // namespace vesk_store::detail
