#pragma once
// Store methods of one family; Store inherits them (see vesk_store/store.h).

namespace vesk_store {
class Store;
}

namespace vesk_store::detail {

class SessionsMethods {
 public:

 protected:
  SessionsMethods() = default;
  ~SessionsMethods() = default;

 private:
  // The Store these methods belong to (defined where Store is complete).
  Store& self();
};

}  // namespace vesk_store::detail
