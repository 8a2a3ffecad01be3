// Immutable values shared by the copies that hold them. A computed style is copied for every
// descendant of the element that sets it and for every use of it, and a resolved stroke for every
// shape: values as long as the file (a reference's id, a dash pattern, a filter list) are held
// once and the copies share them. Copying allocates nothing; building one allocates the value.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace svg {

// A text; empty unless set.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text)  // NOLINT: a text is a shared text.
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return text_ ? *text_ : Empty(); }
    operator const std::string&() const { return str(); }  // NOLINT: reads as its text.
    bool empty() const { return !text_; }
    void clear() { text_.reset(); }
    // The same text, not only an equal one.
    bool SameAs(const SharedText& other) const { return text_ == other.text_; }

private:
    static const std::string& Empty() {
        static const std::string kEmpty;
        return kEmpty;
    }
    std::shared_ptr<const std::string> text_;
};

// A list; empty unless set.
template <typename T>
class SharedList {
public:
    SharedList() = default;
    SharedList(std::vector<T> items)  // NOLINT: a list is a shared list.
        : items_(items.empty() ? nullptr
                               : std::make_shared<const std::vector<T>>(std::move(items))) {}

    const std::vector<T>& items() const { return items_ ? *items_ : Empty(); }
    operator const std::vector<T>&() const { return items(); }  // NOLINT: reads as its list.
    bool empty() const { return !items_; }
    size_t size() const { return items().size(); }
    const T& operator[](size_t i) const { return items()[i]; }
    typename std::vector<T>::const_iterator begin() const { return items().begin(); }
    typename std::vector<T>::const_iterator end() const { return items().end(); }
    void clear() { items_.reset(); }
    // The same list, not only an equal one.
    bool SameAs(const SharedList& other) const { return items_ == other.items_; }

private:
    static const std::vector<T>& Empty() {
        static const std::vector<T> kEmpty;
        return kEmpty;
    }
    std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace svg
