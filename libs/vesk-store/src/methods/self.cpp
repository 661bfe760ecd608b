// Each method family reaches its Store through self(); Store is complete here.

#include "vesk_store/store.h"

namespace vesk_store::detail {

Store& ArchiveMethods::self() { return static_cast<Store&>(*this); }
Store& BlocklistMethods::self() { return static_cast<Store&>(*this); }
Store& KnowledgeMethods::self() { return static_cast<Store&>(*this); }
Store& SemanticMethods::self() { return static_cast<Store&>(*this); }
Store& FeedbackMethods::self() { return static_cast<Store&>(*this); }
Store& ProfilesMethods::self() { return static_cast<Store&>(*this); }
Store& RelationsMethods::self() { return static_cast<Store&>(*this); }
Store& MergesMethods::self() { return static_cast<Store&>(*this); }
Store& EmbeddingsMethods::self() { return static_cast<Store&>(*this); }
Store& InterjectionsMethods::self() { return static_cast<Store&>(*this); }
Store& OpenItemsMethods::self() { return static_cast<Store&>(*this); }
Store& RedactionMethods::self() { return static_cast<Store&>(*this); }
Store& RetentionMethods::self() { return static_cast<Store&>(*this); }
Store& SessionsMethods::self() { return static_cast<Store&>(*this); }
Store& ForgetMethods::self() { return static_cast<Store&>(*this); }

}  // namespace vesk_store::detail
