// A view of bytes the plug-in reads: a settings file, a value, a key's name.
// The plug-in's code takes it where hosts would take std::string_view,
// because on the Mac it is built with no C++ library at all; hosts hand
// theirs in and take it back as std::string_view all the same.
#ifndef SPYR_PLATFORM_TEXTVIEW_H
#define SPYR_PLATFORM_TEXTVIEW_H

#include <stddef.h>

#ifndef SPYR_FREESTANDING
#include <ostream>
#include <string_view>
#include <type_traits>
#endif

namespace spyr {

class TextView {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    constexpr TextView() = default;
    constexpr TextView(const char* data, size_t size) : data_(data), size_(size) {}
    constexpr TextView(const char* text) : data_(text), size_(__builtin_strlen(text)) {}
#ifndef SPYR_FREESTANDING
    // std::string, std::string_view and whatever else a host's text is.
    template <typename S, typename = std::enable_if_t<std::is_convertible_v<const S&, std::string_view>>>
    constexpr TextView(const S& text) : TextView(std::string_view(text)) {}
    constexpr TextView(std::string_view text) : data_(text.data()), size_(text.size()) {}
    constexpr operator std::string_view() const { return {data_, size_}; }
#endif

    constexpr const char* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr char operator[](size_t i) const { return data_[i]; }
    constexpr char front() const { return data_[0]; }
    constexpr char back() const { return data_[size_ - 1]; }
    constexpr const char* begin() const { return data_; }
    constexpr const char* end() const { return data_ + size_; }

    // Never out of range: a start beyond the end gives the empty view there.
    constexpr TextView substr(size_t pos, size_t count = npos) const {
        if (pos > size_) pos = size_;
        const size_t rest = size_ - pos;
        return {data_ + pos, count < rest ? count : rest};
    }
    constexpr void remove_prefix(size_t n) {
        data_ += n;
        size_ -= n;
    }
    constexpr bool StartsWith(TextView prefix) const { return substr(0, prefix.size_) == prefix; }

    friend constexpr bool operator==(TextView a, TextView b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i) {
            if (a.data_[i] != b.data_[i]) return false;
        }
        return true;
    }
    friend constexpr bool operator!=(TextView a, TextView b) { return !(a == b); }
#ifndef SPYR_FREESTANDING
    // A plain std::ostream overload: a template over any stream is ambiguous
    // beside streams that take everything (a test's message) under clang.
    friend std::ostream& operator<<(std::ostream& out, TextView text) { return out << std::string_view(text); }
#endif

private:
    const char* data_ = "";
    size_t size_ = 0;
};

}  // namespace spyr

#endif
