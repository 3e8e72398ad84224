// The password of an operation, held only while encrypted members are
// being read and wiped when it is dropped.
#pragma once

#include <cstddef>

namespace unace {

class Password {
public:
    Password() = default;
    ~Password() { Forget(); }
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // Copies text (null counts as empty).
    void Take(const char* text);
    void Forget();
    bool Held() const { return held_; }
    // True when held and text (null counts as empty) is the one held.
    bool Same(const char* text) const;
    const char* Data() const { return text_; }
    size_t Size() const { return size_; }

private:
    // Longer passwords add nothing: the key uses only the first bytes.
    static constexpr size_t kCapacity = 256;
    char text_[kCapacity] = {};
    size_t size_ = 0;
    bool held_ = false;
};

}  // namespace unace
