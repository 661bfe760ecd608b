// Each method family reaches its handle and the handle's connection here, where both handles are
// complete.

#include "methods/handle_access.h"
#include "vesk_store/store.h"

namespace vesk_store::detail {

StoreReader& ArchiveReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& ArchiveReads::connection() { return HandleAccess::connection(self()); }
StoreReader& BlocklistReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& BlocklistReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ConfigReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& ConfigReads::connection() { return HandleAccess::connection(self()); }
StoreReader& EmbeddingsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& EmbeddingsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& FeedbackReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& FeedbackReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ForgetReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& ForgetReads::connection() { return HandleAccess::connection(self()); }
StoreReader& InterjectionsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& InterjectionsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& KnowledgeReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& KnowledgeReads::connection() { return HandleAccess::connection(self()); }
StoreReader& MergesReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& MergesReads::connection() { return HandleAccess::connection(self()); }
StoreReader& OpenItemsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& OpenItemsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& ProfilesReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& ProfilesReads::connection() { return HandleAccess::connection(self()); }
StoreReader& RelationsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& RelationsReads::connection() { return HandleAccess::connection(self()); }
StoreReader& RetentionReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& RetentionReads::connection() { return HandleAccess::connection(self()); }
StoreReader& SemanticReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& SemanticReads::connection() { return HandleAccess::connection(self()); }
StoreReader& SessionsReads::self() { return static_cast<StoreReader&>(*this); }
vesk_base::sqlite::Connection& SessionsReads::connection() { return HandleAccess::connection(self()); }

Store& ArchiveWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& ArchiveWrites::connection() { return HandleAccess::connection(self()); }
Store& BlocklistWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& BlocklistWrites::connection() { return HandleAccess::connection(self()); }
Store& ConfigWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& ConfigWrites::connection() { return HandleAccess::connection(self()); }
Store& EmbeddingsWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& EmbeddingsWrites::connection() { return HandleAccess::connection(self()); }
Store& FeedbackWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& FeedbackWrites::connection() { return HandleAccess::connection(self()); }
Store& ForgetWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& ForgetWrites::connection() { return HandleAccess::connection(self()); }
Store& InterjectionsWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& InterjectionsWrites::connection() { return HandleAccess::connection(self()); }
Store& KnowledgeWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& KnowledgeWrites::connection() { return HandleAccess::connection(self()); }
Store& MergesWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& MergesWrites::connection() { return HandleAccess::connection(self()); }
Store& OpenItemsWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& OpenItemsWrites::connection() { return HandleAccess::connection(self()); }
Store& ProfilesWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& ProfilesWrites::connection() { return HandleAccess::connection(self()); }
Store& RedactionWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& RedactionWrites::connection() { return HandleAccess::connection(self()); }
Store& RelationsWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& RelationsWrites::connection() { return HandleAccess::connection(self()); }
Store& RetentionWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& RetentionWrites::connection() { return HandleAccess::connection(self()); }
Store& SemanticWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& SemanticWrites::connection() { return HandleAccess::connection(self()); }
Store& SessionsWrites::self() { return static_cast<Store&>(*this); }
vesk_base::sqlite::Connection& SessionsWrites::connection() { return HandleAccess::connection(self()); }

}  // namespace vesk_store::detail
