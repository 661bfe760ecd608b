#pragma once
// What every method family names without needing it complete: the two store handles and the
// connection they own. A family's read half belongs to StoreReader, its write half to Store.

namespace vesk_sqlite {
class Connection;
}

namespace vesk_store {
class StoreReader;
class Store;
}  // namespace vesk_store
