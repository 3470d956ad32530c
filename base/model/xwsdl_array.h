// Schema lists: an ordered, owning list of schema objects of one element class, created by
// that class's registered name, and the enumerators that walk them. A const list hands out its
// items as const objects: reading them builds nothing either.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <orvo/base/model/xwsdl_class.h>

namespace orvo {

class TXWSDLArray_Enumerator;

class TXWSDLArray : public TXWSDLClass {
  ORVO_SCHEMA_CLASS_BASE(TXWSDLArray)

 public:
  ~TXWSDLArray() override;

  // Position errors raise EListError and leave the list unchanged.
  TXWSDLClass* Get(int32_t index);
  const TXWSDLClass* Get(int32_t index) const;
  // Frees the item at `index` and stores `item` (held from then on). Storing the very item
  // already there does nothing; a null item, or one owned by another object or held by a
  // list, is refused with EArgumentError.
  void Put(int32_t index, TXWSDLClass* item);
  // A new item of the element class (looked up by name; EClassNotFound when not registered),
  // appended and returned.
  TXWSDLClass* New();
  // The element class, looked up by name (EClassNotFound when not registered).
  const ClassInfo& ElementClass() const;
  // As New, with the element class already looked up (readers that add many items).
  TXWSDLClass* NewOfClass(const ClassInfo& elementClass);
  // Inserts at `index`; an index beyond Count appends. Same refusals as Put, and an item that
  // holds the list itself is refused too.
  void Insert(int32_t index, TXWSDLClass* item);
  void Delete(int32_t index);
  TXWSDLClass* Last();
  const TXWSDLClass* Last() const;
  // Frees every item; Xmlns and the empty-list flag stay as they are.
  void Clear() override;
  // True when the list holds no items (the empty-list flag plays no part).
  bool IsNull() const override { return count_ == 0; }

  int32_t Count() const noexcept { return count_; }
  // The items in order, Count() of them, for walkers that go through them all.
  std::span<TXWSDLClass* const> Items() noexcept { return {items_, static_cast<size_t>(count_)}; }
  std::span<const TXWSDLClass* const> Items() const noexcept { return {items_, static_cast<size_t>(count_)}; }
  int32_t GetCount() const noexcept { return Count(); }
  int32_t LastIndex() const noexcept { return Count() - 1; }
  int32_t Capacity() const noexcept { return capacity_; }
  // Frees the items beyond the new capacity; the storage of the item pointers takes that size
  // (a lower capacity hands the larger storage back to the tree).
  void SetCapacity(int32_t capacity);
  // The list is to be written as one empty element; only settable while it holds no items.
  bool IsEmpty() const noexcept { return (UserFlags() & kFlagEmptyList) != 0; }
  void SetIsEmpty(bool v);

  // The registered name of the element class ("TXWSDLClass" in the base).
  virtual std::string GetElementClassName() const;
  std::unique_ptr<TXWSDLArray_Enumerator> GetEnumerator();

 protected:
  explicit TXWSDLArray(TComponent* owner) : TXWSDLClass(owner) {}
  // A held item freed by someone else leaves the list.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CheckIndex(int32_t index) const;
  void CheckNewItem(const TXWSDLClass* item) const;
  void Hold(TXWSDLClass* item) noexcept;
  static void Free(TXWSDLClass* item) noexcept;
  void Grow();
  void Reallocate(int32_t capacity);
  void FreeItems() noexcept;
  void RemoveAt(int32_t index) noexcept;
  // The item pointers, in the tree's region, in a block of capacity_ pointers.
  TXWSDLClass** items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class TXWSDLArray_Enumerator : public TObject {
  ORVO_DECLARE_CLASS(TXWSDLArray_Enumerator)

 public:
  explicit TXWSDLArray_Enumerator(TXWSDLArray* list) : list_(list) {}
  // Advances while the index is below Count - 1 (read at every step).
  bool MoveNext() noexcept;
  TXWSDLClass* GetCurrent() const { return list_->Get(index_); }
  TXWSDLClass* Current() const { return GetCurrent(); }

 protected:
  int32_t index_ = -1;
  TXWSDLArray* list_;  // not owned; must outlive the enumerator
};

template <class T>
class TXWSDLArray_EnumeratorOf : public TXWSDLArray_Enumerator {
 public:
  using TXWSDLArray_Enumerator::TXWSDLArray_Enumerator;
  T* GetCurrent() const { return As<T>(TXWSDLArray_Enumerator::GetCurrent()); }
  T* Current() const { return GetCurrent(); }
};

// A list typed to its element class. Generated lists derive from it and name their class.
template <class T>
class TXWSDLArrayOf : public TXWSDLArray {
 public:
  using Enumerator = TXWSDLArray_EnumeratorOf<T>;

  T* Get(int32_t index) { return As<T>(TXWSDLArray::Get(index)); }
  const T* Get(int32_t index) const { return As<T>(TXWSDLArray::Get(index)); }
  T* operator[](int32_t index) { return Get(index); }
  const T* operator[](int32_t index) const { return Get(index); }
  void Put(int32_t index, T* item) { TXWSDLArray::Put(index, item); }
  T* New() { return As<T>(TXWSDLArray::New()); }
  T* Last() { return As<T>(TXWSDLArray::Last()); }
  const T* Last() const { return As<T>(TXWSDLArray::Last()); }
  void Insert(int32_t index, T* item) { TXWSDLArray::Insert(index, item); }
  std::unique_ptr<Enumerator> GetEnumerator() { return std::make_unique<Enumerator>(this); }

  // Range-for over the items: `T*` from a list, `const T*` from a const list.
  template <bool Const>
  class basic_iterator {
   public:
    using List = std::conditional_t<Const, const TXWSDLArrayOf, TXWSDLArrayOf>;
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::conditional_t<Const, const T*, T*>;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type*;
    using reference = value_type;
    basic_iterator() = default;
    basic_iterator(List* list, int32_t i) : list_(list), i_(i) {}
    value_type operator*() const { return list_->Get(i_); }
    basic_iterator& operator++() {
      ++i_;
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const basic_iterator& o) const { return i_ == o.i_; }

   private:
    List* list_ = nullptr;
    int32_t i_ = 0;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, Count()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Count()); }

 protected:
  explicit TXWSDLArrayOf(TComponent* owner) : TXWSDLArray(owner) {}
};

}  // namespace orvo
