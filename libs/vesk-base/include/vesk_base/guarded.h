#pragma once
// A value behind its own mutex. A holder that leaves by an exception poisons it: every later
// lock() answers Poisoned instead of handing out a value that may be half-changed.
//
//   vesk_base::Guarded<Store> store(std::move(s));
//   auto held = store.lock();            // std::expected<Guarded<Store>::Held, Poisoned>
//   if (held) (*held)->insert_frame(...);

#include <cassert>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace vesk_base {

// A previous holder left by an exception.
struct Poisoned {};

template <typename T>
class Guarded {
 public:
  // Access to the value while the mutex is held; poisons the Guarded when it is dropped during
  // stack unwinding.
  class Held {
   public:
    Held(Held&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class Guarded;
    Held(Guarded& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {
      assert(lock_.owns_lock());
    }

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the mutex; Poisoned when an earlier holder left by an exception.
  std::expected<Held, Poisoned> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_) return std::unexpected(Poisoned{});
    return Held(*this, std::move(lock));
  }

  // Whether an earlier holder left by an exception (a hint: it can change at once).
  bool is_poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  // Guards value_ and poisoned_.
  mutable std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace vesk_base
