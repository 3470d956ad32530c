#include <orvo/base/model/xwsdl_array.h>

#include <cstring>

#include <orvo/base/model/orvo_schema_unload.h>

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
  FreeItems();
  TreeRegion().Free(items_, static_cast<size_t>(capacity_) * sizeof(TXWSDLClass*));
}

void TXWSDLArray::FreeItems() noexcept {
  // Taken out first, in case freeing an item reaches back into the list.
  TXWSDLClass** items = items_;
  const int32_t n = count_, capacity = capacity_;
  items_ = nullptr;
  count_ = capacity_ = 0;
  const bool discarding = TreeRegion().IsDiscarding();
  // Items of a tree of plain objects go with its region.
  for (int32_t i = discarding && !TreeRegion().NeedsWalk() ? n : 0; i < n; ++i) {
    if (discarding)
      Discard(items[i]);
    else
      Free(items[i]);
  }
  if (!items_) {
    items_ = items;
    capacity_ = capacity;
  } else {
    TreeRegion().Free(items, static_cast<size_t>(capacity) * sizeof(TXWSDLClass*));
  }
}

void TXWSDLArray::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
}

void TXWSDLArray::CheckNewItem(const TXWSDLClass* item) const {
  RefuseIfAbsent();
  if (!item) throw EArgumentError("A list cannot hold a null item");
  if (item->Owner()) throw EArgumentError("The item is owned by another object and cannot be held by a list");
  if (item->Holder()) throw EArgumentError("The item is already held by a list");
  // Holding an object that holds the list would free it twice.
  for (const TComponent* c = this; c; c = c->Owner() ? c->Owner() : c->Holder())
    if (c == item) throw EArgumentError("The item holds the list and cannot be one of its items");
}

void TXWSDLArray::Hold(TXWSDLClass* item) noexcept {
  item->SetHolder(this);
  NoteTakenIn(*item);
  MarkChanged();
}

void TXWSDLArray::Free(TXWSDLClass* item) noexcept {
  item->SetHolder(nullptr);
  delete item;
}

void TXWSDLArray::Grow() {
  // From one pointer up, doubling: most lists of a document hold one item or a few, and the
  // blocks a list leaves behind as it grows are taken by the next lists growing the same way.
  Reallocate(capacity_ ? capacity_ * 2 : 1);
}

void TXWSDLArray::Reallocate(int32_t capacity) {
  // capacity_ is always the size of the block held, which is what it is handed back with: a
  // block kept under a smaller count would be filed among smaller blocks and never found again.
  auto** fresh = capacity ? static_cast<TXWSDLClass**>(
                                TreeRegion().Allocate(static_cast<size_t>(capacity) * sizeof(TXWSDLClass*)))
                          : nullptr;
  if (count_) std::memcpy(fresh, items_, static_cast<size_t>(count_) * sizeof(TXWSDLClass*));
  TreeRegion().Free(items_, static_cast<size_t>(capacity_) * sizeof(TXWSDLClass*));
  items_ = fresh;
  capacity_ = capacity;
}

void TXWSDLArray::RemoveAt(int32_t index) noexcept {
  std::memmove(items_ + index, items_ + index + 1, static_cast<size_t>(count_ - index - 1) * sizeof(TXWSDLClass*));
  --count_;
}

TXWSDLClass* TXWSDLArray::Get(int32_t index) {
  CheckIndex(index);
  return items_[index];
}

const TXWSDLClass* TXWSDLArray::Get(int32_t index) const {
  CheckIndex(index);
  return items_[index];
}

void TXWSDLArray::Put(int32_t index, TXWSDLClass* item) {
  CheckIndex(index);
  TXWSDLClass*& slot = items_[index];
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
  if (index > Count()) index = Count();
  if (count_ == capacity_) Grow();
  std::memmove(items_ + index + 1, items_ + index, static_cast<size_t>(count_ - index) * sizeof(TXWSDLClass*));
  items_[index] = item;
  ++count_;
  Hold(item);
  UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
}

const ClassInfo& TXWSDLArray::ElementClass() const {
  std::string name = GetElementClassName();
  const ClassInfo* cls = ClassRegistry::Find(name);
  // An object of a unit nothing has started yet: the first list making items starts the unit
  // (or waits for another thread's start of it).
  if (!cls) {
    StartSchemaUnitOfClass(name);
    cls = ClassRegistry::Find(name);
  }
  if (!cls) throw EClassNotFound("Class " + name + " not found: the element class of " + std::string(ClassName()) +
                                 " is not registered");
  return *cls;
}

TXWSDLClass* TXWSDLArray::New() { return NewOfClass(ElementClass()); }

TXWSDLClass* TXWSDLArray::NewOfClass(const ClassInfo& elementClass) {
  RefuseIfAbsent();
  if (count_ == capacity_) Grow();
  TXWSDLClass* item = NewMember(elementClass);
  items_[count_++] = item;
  Hold(item);
  UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
  return item;
}

void TXWSDLArray::Delete(int32_t index) {
  CheckIndex(index);
  TXWSDLClass* item = items_[index];
  RemoveAt(index);
  Free(item);
}

TXWSDLClass* TXWSDLArray::Last() {
  if (count_ == 0) throw EListError::IndexOutOfBounds(-1);
  return items_[count_ - 1];
}

const TXWSDLClass* TXWSDLArray::Last() const {
  if (count_ == 0) throw EListError::IndexOutOfBounds(-1);
  return items_[count_ - 1];
}

void TXWSDLArray::Clear() {
  // The storage of the pointers stays for the items to come.
  FreeItems();
}

void TXWSDLArray::SetCapacity(int32_t capacity) {
  RefuseIfAbsent();
  if (capacity < 0) capacity = 0;
  while (Count() > capacity) Delete(Count() - 1);
  // A lower capacity moves the items into a block of that size and hands the larger one back.
  if (capacity != capacity_) Reallocate(capacity);
}

void TXWSDLArray::SetIsEmpty(bool v) {
  RefuseIfAbsent();
  if (v && count_ == 0)
    UserFlags() |= kFlagEmptyList;
  else
    UserFlags() &= static_cast<uint16_t>(~kFlagEmptyList);
  MarkChanged();
}

std::string TXWSDLArray::GetElementClassName() const {
  for (const ClassInfo* c = &ClassType(); c; c = c->parent)
    if (c->elementClass) return c->elementClass;
  return "TXWSDLClass";
}

std::unique_ptr<TXWSDLArray_Enumerator> TXWSDLArray::GetEnumerator() {
  return std::make_unique<TXWSDLArray_Enumerator>(this);
}

void TXWSDLArray::Notification(TComponent* component, TOperation operation) {
  TXWSDLClass::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  for (int32_t i = count_; i-- > 0;)
    if (items_[i] == component) RemoveAt(i);
}

bool TXWSDLArray_Enumerator::MoveNext() noexcept {
  if (index_ < list_->Count() - 1) {
    ++index_;
    return true;
  }
  return false;
}

}  // namespace orvo
