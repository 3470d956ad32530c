/*
 * Keeps an ordered list of schema objects that the list itself deletes. Items come in through Put,
 * Insert or NewOfClass, which mark this list as the holder, and Free undoes the mark and deletes.
 * Delete and Clear take pointers out of items_ before freeing them, while Notification drops a
 * removed component's pointer without deleting it. The kFlagEmptyList bit goes only with a list of
 * no items: SetIsEmpty sets it, and the three ways in reset it.
 */
#include "base/xwsdl_array.h"

#include <algorithm>

namespace orvo {

constinit const ClassInfo TXWSDLArray::kClassInfo{
    .name = "TXWSDLArray",
    .parent = &TXWSDLClass::kClassInfo,
    .create = &TXWSDLArray::CreateInstance,
    .flags = kClassComponent | kClassSchema | kClassArray | kClassAbstract,
};

constinit const ClassInfo TXWSDLArray_Enumerator::kClassInfo{
    .name = "TXWSDLArray_Enumerator", .parent = &TObject::kClassInfo, .create = nullptr};

TXWSDLArray::~TXWSDLArray() {
  // Items go before the component base tells subscribers, while the list is still whole.
  for (TXWSDLClass* item : items_) Free(item);
  items_.clear();
}

void TXWSDLArray::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
}

// The list deletes its items, so one that an owner or another list also answers for would be
// deleted twice. A refused item stays the caller's.
void TXWSDLArray::CheckNewItem(const TXWSDLClass* item) const {
  if (!item) throw EArgumentError("A list cannot hold a null item");
  if (item->Owner()) throw EArgumentError("The item is owned by another object and cannot be held by a list");
  if (item->Holder()) throw EArgumentError("The item is already held by a list");
}

void TXWSDLArray::Hold(TXWSDLClass* item) noexcept { item->SetHolder(this); }

void TXWSDLArray::Free(TXWSDLClass* item) noexcept {
  item->SetHolder(nullptr);
  delete item;
}

TXWSDLClass* TXWSDLArray::Get(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TXWSDLArray::Put(int32_t index, TXWSDLClass* item) {
  CheckIndex(index);
  TXWSDLClass*& slot = items_[static_cast<size_t>(index)];
  // Putting back the item already there must end here, since CheckNewItem would refuse it as held.
  if (slot == item) return;
  CheckNewItem(item);
  TXWSDLClass* old = slot;
  slot = item;
  Hold(item);
  if (old) Free(old);
  UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
}

void TXWSDLArray::Insert(int32_t index, TXWSDLClass* item) {
  if (index < 0) throw EListError::IndexOutOfBounds(index);
  CheckNewItem(item);
  // An index past the end appends: with 3 items, index 10 becomes 3.
  if (index > Count()) index = Count();
  items_.insert(items_.begin() + index, item);
  Hold(item);
  UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
}

const ClassInfo& TXWSDLArray::ElementClass() const {
  std::string name = GetElementClassName();
  const ClassInfo* cls = ClassRegistry::Find(name);
  if (!cls) throw EClassNotFound("Class " + name + " not found: the element class of " + std::string(ClassName()) +
                                 " is not registered");
  return *cls;
}

TXWSDLClass* TXWSDLArray::New() { return NewOfClass(ElementClass()); }

TXWSDLClass* TXWSDLArray::NewOfClass(const ClassInfo& elementClass) {
  TXWSDLClass* item = CreateByClass(elementClass, nullptr);
  try {
    items_.push_back(item);
  } catch (...) {
    delete item;
    throw;
  }
  Hold(item);
  UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
  return item;
}

void TXWSDLArray::Delete(int32_t index) {
  CheckIndex(index);
  TXWSDLClass* item = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  Free(item);
}

TXWSDLClass* TXWSDLArray::Last() const {
  if (items_.empty()) throw EListError::IndexOutOfBounds(-1);
  return items_.back();
}

void TXWSDLArray::Clear() {
  std::vector<TXWSDLClass*> items;
  // Swapped out first, so that the list already counts no items while their destructors run.
  items.swap(items_);
  for (TXWSDLClass* item : items) Free(item);
}

// A capacity below the count deletes items from the end: 5 items and capacity 2 delete indexes 4,
// 3 and 2. A negative value acts as 0.
void TXWSDLArray::SetCapacity(int32_t capacity) {
  if (capacity < 0) capacity = 0;
  while (Count() > capacity) Delete(Count() - 1);
  if (static_cast<size_t>(capacity) > items_.capacity())
    items_.reserve(static_cast<size_t>(capacity));
  else
    items_.shrink_to_fit();
}

void TXWSDLArray::SetIsEmpty(bool v) noexcept {
  if (v && items_.empty())
    UserFlags() |= kFlagEmptyList;
  else
    UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
}

std::string TXWSDLArray::GetElementClassName() const {
  // The nearest class that names an element class wins, so a derived list inherits its ancestor's.
  // The fallback class has no factory, so New raises an exception for it.
  for (const ClassInfo* c = &ClassType(); c; c = c->parent)
    if (c->elementClass) return c->elementClass;
  return "TXWSDLClass";
}

std::unique_ptr<TXWSDLArray_Enumerator> TXWSDLArray::GetEnumerator() {
  return std::make_unique<TXWSDLArray_Enumerator>(this);
}

void TXWSDLArray::Notification(TComponent* component, TOperation operation) {
  TXWSDLClass::Notification(component, operation);
  if (operation == TOperation::opRemove)
    items_.erase(std::remove(items_.begin(), items_.end(), component), items_.end());
}

// The count is read anew on each call, so items appended during the walk are visited too.
bool TXWSDLArray_Enumerator::MoveNext() noexcept {
  if (index_ < list_->Count() - 1) {
    ++index_;
    return true;
  }
  return false;
}

}  // namespace orvo
