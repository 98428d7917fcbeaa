#ifndef ZYNTEX_REF_H
#define ZYNTEX_REF_H

#include <utility>

namespace zyntex {

// Owns one reference on a component and gives it back with Release.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) : m_object(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_object(other.Detach()) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~Ref() { Reset(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }
    void Reset(T* object = nullptr) {
        if (m_object) m_object->Release();
        m_object = object;
    }

private:
    T* m_object = nullptr;
};

}  // namespace zyntex

#endif
