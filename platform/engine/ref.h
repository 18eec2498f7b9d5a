#pragma once
#include <memory>
#include <type_traits>

namespace gh {

// A handle to a scene object or component that can tell when its target is gone. The game's
// "exists" tests are `if (ref)`; a destroyed object stays reachable until the end of the frame
// in which it was destroyed, then every handle to it reads empty.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : p_(p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : p_(other.weak()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const std::shared_ptr<U>& p)
        : p_(std::shared_ptr<T>(p)) {}

    T* get() const { return p_.lock().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return !p_.expired(); }
    std::shared_ptr<T> lock() const { return p_.lock(); }
    const std::weak_ptr<T>& weak() const { return p_; }
    void reset() { p_.reset(); }

    // Same target (both empty counts as the same).
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return !p_.owner_before(o.weak()) && !o.weak().owner_before(p_) && get() == o.get();
    }
    bool operator==(std::nullptr_t) const { return !*this; }

  private:
    std::weak_ptr<T> p_;
};

template <class T, class U>
Ref<T> ref_cast(const Ref<U>& r) {
    return Ref<T>(std::dynamic_pointer_cast<T>(r.lock()));
}

}  // namespace gh
