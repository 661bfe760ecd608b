#pragma once
// Store methods of one family; Store inherits them (see vesk_store/store.h).

namespace vesk_store {
class Store;
}

namespace vesk_store::detail {

class RedactionMethods {
 public:

 protected:
  RedactionMethods() = default;
  ~RedactionMethods() = default;

 private:
  // The Store these methods belong to (defined where Store is complete).
  Store& self();
};

}  // namespace vesk_store::detail
