// Each method family reaches its handle and the handle's connection here, where both handles are
// complete.

#include "methods/handle_access.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

// The cast goes from the family base down to StoreReader with no runtime check. It is correct only
// when this ArchiveReads object is the base part of a StoreReader; on an ArchiveReads that stands
// alone it is undefined behaviour. Every read family below repeats this pattern with its own type.
StoreReader& ArchiveReads::self() { return static_cast<StoreReader&>(*this); }
// The connection comes from the handle, not from the family: self() finds the StoreReader, and
// HandleAccess returns a reference to its conn_ member. Every read family of one handle therefore
// returns the same connection, so statements issued by different families share its open
// transaction. The reference is valid only while that handle lives.
vesk_sqlite::Connection& ArchiveReads::connection() { return HandleAccess::connection(self()); }
StoreReader& BlocklistReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& BlocklistReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ConfigReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& ConfigReads::connection() { return HandleAccess::connection(self()); }
StoreReader& EmbeddingsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& EmbeddingsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& FeedbackReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& FeedbackReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ForgetReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& ForgetReads::connection() { return HandleAccess::connection(self()); }
StoreReader& InterjectionsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& InterjectionsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& KnowledgeReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& KnowledgeReads::connection() { return HandleAccess::connection(self()); }
// MergesReads has a write counterpart, MergesWrites, further down. The two sides reach the
// connection by different casts but through the same HandleAccess call.
StoreReader& MergesReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& MergesReads::connection() { return HandleAccess::connection(self()); }
StoreReader& OpenItemsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& OpenItemsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ProfilesReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& ProfilesReads::connection() { return HandleAccess::connection(self()); }
StoreReader& RelationsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& RelationsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& RetentionReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& RetentionReads::connection() { return HandleAccess::connection(self()); }
StoreReader& SemanticReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& SemanticReads::connection() { return HandleAccess::connection(self()); }
StoreReader& SessionsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_sqlite::Connection& SessionsReads::connection() { return HandleAccess::connection(self()); }

// Write families cast to Store rather than StoreReader, with the same precondition that the object
// is part of a Store. The resulting Store reference is then passed where HandleAccess expects a
// StoreReader, so the write side reads the very conn_ member the read families use.
Store& ArchiveWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& ArchiveWrites::connection() { return HandleAccess::connection(self()); }
Store& BlocklistWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& BlocklistWrites::connection() { return HandleAccess::connection(self()); }
Store& ConfigWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& ConfigWrites::connection() { return HandleAccess::connection(self()); }
Store& EmbeddingsWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& EmbeddingsWrites::connection() { return HandleAccess::connection(self()); }
Store& FeedbackWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& FeedbackWrites::connection() { return HandleAccess::connection(self()); }
Store& ForgetWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& ForgetWrites::connection() { return HandleAccess::connection(self()); }
Store& InterjectionsWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& InterjectionsWrites::connection() { return HandleAccess::connection(self()); }
Store& KnowledgeWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& KnowledgeWrites::connection() { return HandleAccess::connection(self()); }
// rename_node runs its lookups and its transaction on the connection returned here.
Store& MergesWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& MergesWrites::connection() { return HandleAccess::connection(self()); }
Store& OpenItemsWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& OpenItemsWrites::connection() { return HandleAccess::connection(self()); }
Store& ProfilesWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& ProfilesWrites::connection() { return HandleAccess::connection(self()); }
// RedactionWrites is the one write family in this file with no matching reads pair above; it still
// reaches the connection the same way.
Store& RedactionWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& RedactionWrites::connection() { return HandleAccess::connection(self()); }
Store& RelationsWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& RelationsWrites::connection() { return HandleAccess::connection(self()); }
Store& RetentionWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& RetentionWrites::connection() { return HandleAccess::connection(self()); }
Store& SemanticWrites::self() { return static_cast<Store&>(*this); }
vesk_sqlite::Connection& SemanticWrites::connection() { return HandleAccess::connection(self()); }
Store& SessionsWrites::self() { return static_cast<Store&>(*this); }
// A family added to the store needs its self and connection pair here as well, in the reads block
// or the writes block according to which handle it casts to.
vesk_sqlite::Connection& SessionsWrites::connection() { return HandleAccess::connection(self()); }

}  // namespace vesk_store::detail
