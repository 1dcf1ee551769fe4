// Containers: the locked and unlocked growable arrays, the locked doubly and singly linked
// lists and the access guards that enter their locks.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "kernel/memory/memory.h"
#include "kernel/memory/poison.h"
#include "kernel/sync/sync.h"

// Index answer of a search that found nothing.
enum : uint32_t { MEM_NotFound = 0xFFFFFFFFu };

// Storage steps shared by every container; they allocate through the kernel allocator.
// Buffers grow geometrically, so that appending n elements costs O(n); a size that does not
// fit 32 bits is refused with the allocator's "Insufficient memory.\n" report.
// Makes room for one element more than count; 0 when the buffer cannot grow.
uint32_t MEM_ContainGrow(void **data, uint32_t *capacity, uint32_t count, uint32_t elementSize);
// Gives back room after count has dropped; the buffer stays allocated (also at count 0).
void MEM_ContainShrink(void **data, uint32_t *capacity, uint32_t count, uint32_t elementSize);
// Frees the buffer and empties data and capacity.
void MEM_ContainRelease(void **data, uint32_t *capacity);
// A zeroed block of count × elementSize bytes; null after the report when it cannot be had.
void *MEM_ContainGetZeroed(uint32_t count, uint32_t elementSize);

// The nodes of one list, taken from chunks of several nodes each so that an append does not
// cost an allocation of its own. A chunk goes back to the allocator when its last node is
// freed, except the list's last chunk, which stays until the list is cleared.
//
// A chunk's nodes are packed one after another behind its header. A free node holds the next
// free node of its chunk in its first word; free nodes are poisoned in the sanitised build, so
// that a use after a Delete is still caught.
struct alignas(16) MEM_ContainChunk {
  MEM_ContainChunk *Next;  // the pool's chunks form a ring, Chunks at its front
  MEM_ContainChunk *Previous;
  uint8_t *FreeNodes;  // the first free node, or null
  uint32_t Live;       // nodes in use
  uint32_t Nodes;
  uint32_t Fresh;  // nodes never handed out begin here
  uint32_t Stride;
  uint32_t NodeSize;
};
inline uint8_t *MEM_ContainSlots(MEM_ContainChunk *chunk) { return (uint8_t *)(chunk + 1); }
struct MEM_ContainNodePool {
  MEM_ContainChunk *Chunks = nullptr;  // a ring: chunks with free nodes first, full ones behind
  MEM_ContainChunk **Table = nullptr;  // every chunk, by ascending address, to find a node's own
  uint32_t TableCount = 0;
  uint32_t TableCapacity = 0;
  uint32_t NextNodes = 0;  // nodes in the next chunk
};
// A node of nodeSize bytes with the given alignment (at most 16), or null after the report.
void *MEM_ContainTakeNodeSlow(MEM_ContainNodePool *pool, uint32_t nodeSize, uint32_t nodeAlign);
// The common case inline: the front chunk has never-used nodes, no freed ones, and stays
// open after this one; everything else (reuse, a full chunk, a new chunk) takes the call.
inline void *MEM_ContainTakeNode(MEM_ContainNodePool *pool, uint32_t nodeSize, uint32_t nodeAlign) {
  MEM_ContainChunk *chunk = pool->Chunks;
  if (!chunk || chunk->FreeNodes || chunk->Fresh + 1 >= chunk->Nodes)
    return MEM_ContainTakeNodeSlow(pool, nodeSize, nodeAlign);
  uint8_t *node = MEM_ContainSlots(chunk) + (size_t)chunk->Fresh++ * chunk->Stride;
  chunk->Live++;
  MEM_UnpoisonBytes(node, chunk->NodeSize);
  return node;
}
void MEM_ContainGiveNode(MEM_ContainNodePool *pool, void *node);
// Frees every chunk; the pool's nodes must no longer be in use.
void MEM_ContainReleasePool(MEM_ContainNodePool *pool);
// Removes the element at index from a packed buffer: later elements move down one place.
void MEM_ContainRemoveAt(void *data, uint32_t count, uint32_t index, uint32_t elementSize);

// Element equality: an element type with its own operator== is compared with it; any other
// type must be free of padding and is compared byte for byte.
template <class T>
inline bool MEM_ElementEqual(const T &a, const T &b) {
  if constexpr (std::is_class_v<T> && requires { a == b; }) {
    return a == b;
  } else {
    static_assert(std::is_scalar_v<T> || std::has_unique_object_representations_v<T>,
                  "element type has padding bytes: give it an operator==");
    return MEM_MemCompare(&a, &b, (uint32_t)sizeof(T)) != 0;
  }
}

// Unlocked growable array: elements by value, packed, in insertion order.
template <class T>
class MEM_SArrayClass {
  static_assert(std::is_trivially_copyable_v<T>, "containers copy elements byte for byte");

 public:
  T *Data = nullptr;
  uint32_t Count = 0;
  uint32_t Keep = 0;  // set: the storage belongs to someone else and is left alone
  uint32_t Capacity = 0;

  MEM_SArrayClass() = default;
  ~MEM_SArrayClass() {
    if (!Keep) Release();
  }
  MEM_SArrayClass(const MEM_SArrayClass &) = delete;
  MEM_SArrayClass &operator=(const MEM_SArrayClass &) = delete;

  void Release() {
    MEM_ContainRelease((void **)&Data, &Capacity);
    Count = 0;
  }
  // The element may lie in the array itself: it is copied before the buffer can move.
  uint32_t Append(const T &element) {
    if (Count >= Capacity || !Data) {
      alignas(T) unsigned char copy[sizeof(T)];
      std::memcpy(copy, (const void *)&element, sizeof(T));
      if (!MEM_ContainGrow((void **)&Data, &Capacity, Count, (uint32_t)sizeof(T))) return 0;
      std::memcpy((void *)&Data[Count++], copy, sizeof(T));
      return 1;
    }
    std::memcpy((void *)&Data[Count++], (const void *)&element, sizeof(T));
    return 1;
  }
  uint32_t Find(const T &element) const {
    for (uint32_t i = 0; i < Count; i++)
      if (MEM_ElementEqual(Data[i], element)) return i;
    return MEM_NotFound;
  }
  uint32_t Delete(uint32_t index) {
    if (index >= Count) return 0;
    MEM_ContainRemoveAt(Data, Count, index, (uint32_t)sizeof(T));
    Count--;
    MEM_ContainShrink((void **)&Data, &Capacity, Count, (uint32_t)sizeof(T));
    return 1;
  }
  uint32_t DeleteElement(const T &element) { return Delete(Find(element)); }
  uint32_t IsEmpty() const { return Count == 0; }
};

// Locked growable array; entered through MEM_ReadAccessArrayClass / MEM_WriteAccessArrayClass.
// The operations below expect the caller to hold one of the guards (Clear takes the lock).
template <class T>
class MEM_ArrayClass : public MEM_SArrayClass<T> {
 public:
  SYNC_CriticalSectionClass Lock;

  MEM_ArrayClass() = default;
  ~MEM_ArrayClass() {
    if (!this->Keep) Clear();
  }
  MEM_ArrayClass(const MEM_ArrayClass &) = delete;
  MEM_ArrayClass &operator=(const MEM_ArrayClass &) = delete;

  void Clear() {
    SYNC_EnterCriticalSectionDefine(&Lock.Section, "Clear");
    ClearUnlocked();
    SYNC_LeaveCriticalSectionDefine(&Lock.Section, "Clear");
  }
  void ClearUnlocked() { this->Release(); }
};

template <class T>
class MEM_ReadAccessArrayClass {
 public:
  MEM_ArrayClass<T> *Array;
  uint32_t Closed;

  explicit MEM_ReadAccessArrayClass(MEM_ArrayClass<T> *array, const char *who = "MEM_ReadAccessArrayClass")
      : Array(array), Closed(0) {
    SYNC_EnterCriticalSectionDefine(&Array->Lock.Section, who);
  }
  ~MEM_ReadAccessArrayClass() { Close(); }
  MEM_ReadAccessArrayClass(const MEM_ReadAccessArrayClass &) = delete;
  MEM_ReadAccessArrayClass &operator=(const MEM_ReadAccessArrayClass &) = delete;

  void Close() {
    if (Closed) return;
    Closed = 1;
    SYNC_LeaveCriticalSectionDefine(&Array->Lock.Section, "Close");
  }
  uint32_t IsEmpty() const { return Array->Count == 0; }
  uint32_t GetCount() const { return Array->Count; }
  const T *GetData() const { return Array->Data; }
  const T &operator[](uint32_t index) const { return Array->Data[index]; }
  uint32_t Find(const T &element) const { return Array->Find(element); }
};

template <class T>
class MEM_WriteAccessArrayClass {
 public:
  MEM_ArrayClass<T> *Array;
  uint32_t Closed;

  explicit MEM_WriteAccessArrayClass(MEM_ArrayClass<T> *array, const char *who = "MEM_WriteAccessArrayClass")
      : Array(array), Closed(0) {
    SYNC_EnterCriticalSectionDefine(&Array->Lock.Section, who);
  }
  ~MEM_WriteAccessArrayClass() { Close(); }
  MEM_WriteAccessArrayClass(const MEM_WriteAccessArrayClass &) = delete;
  MEM_WriteAccessArrayClass &operator=(const MEM_WriteAccessArrayClass &) = delete;

  void Close() {
    if (Closed) return;
    Closed = 1;
    SYNC_LeaveCriticalSectionDefine(&Array->Lock.Section, "Close");
  }
  uint32_t IsEmpty() const { return Array->Count == 0; }
  uint32_t GetCount() const { return Array->Count; }
  T *GetData() const { return Array->Data; }
  T &operator[](uint32_t index) const { return Array->Data[index]; }
  uint32_t Find(const T &element) const { return Array->Find(element); }
  uint32_t Append(const T &element) { return Array->Append(element); }
  uint32_t Delete(uint32_t index) { return Array->Delete(index); }
  uint32_t DeleteElement(const T &element) { return Array->DeleteElement(element); }
  void Clear() { Array->ClearUnlocked(); }
};

// Locked doubly linked list with two sentinel nodes inside the list object.
template <class T>
class MEM_DllClass {
  static_assert(std::is_trivially_copyable_v<T>, "containers copy elements byte for byte");

 public:
  struct Node {
    Node *Next;
    Node *Previous;
    T Element;
  };
  static_assert(alignof(Node) <= 16, "list nodes are at most 16-byte aligned");

  Node Head{};
  Node End{};
  uint32_t Count = 0;
  uint32_t Keep = 0;
  SYNC_CriticalSectionClass Lock;
  MEM_ContainNodePool Pool;

  MEM_DllClass() {
    Head.Next = &End;
    Head.Previous = nullptr;
    End.Next = nullptr;
    End.Previous = &Head;
  }
  ~MEM_DllClass() {
    if (!Keep) Clear();
  }
  MEM_DllClass(const MEM_DllClass &) = delete;
  MEM_DllClass &operator=(const MEM_DllClass &) = delete;

  void Clear() {
    SYNC_EnterCriticalSectionDefine(&Lock.Section, "Clear");
    ClearUnlocked();
    SYNC_LeaveCriticalSectionDefine(&Lock.Section, "Clear");
  }
  // Every node is freed at once with the chunks that hold them.
  void ClearUnlocked() {
    MEM_ContainReleasePool(&Pool);
    Head.Next = &End;
    End.Previous = &Head;
    Count = 0;
  }
  uint32_t Append(const T &element) {
    Node *node = (Node *)MEM_ContainTakeNode(&Pool, (uint32_t)sizeof(Node), (uint32_t)alignof(Node));
    if (!node) return 0;
    std::memcpy((void *)&node->Element, (const void *)&element, sizeof(T));
    node->Next = &End;
    node->Previous = End.Previous;
    End.Previous->Next = node;
    End.Previous = node;
    Count++;
    return 1;
  }
  void Unlink(Node *node) {
    node->Previous->Next = node->Next;
    node->Next->Previous = node->Previous;
    Count--;
    MEM_ContainGiveNode(&Pool, node);
  }
  uint32_t Delete(const T &element) {
    for (Node *node = Head.Next; node != &End; node = node->Next)
      if (MEM_ElementEqual(node->Element, element)) {
        Unlink(node);
        return 1;
      }
    return 0;
  }
};

// Guard over a doubly linked list; its cursor walks forwards from First or backwards from Last.
template <class T, bool Writable>
class MEM_AccessDllBase {
 public:
  typedef typename MEM_DllClass<T>::Node Node;
  MEM_DllClass<T> *List;
  Node *Cursor;
  uint32_t Backwards;  // walking direction: 0 next, 1 previous
  uint32_t Closed;

  MEM_AccessDllBase(MEM_DllClass<T> *list, const char *who) : List(list), Cursor(nullptr), Backwards(0), Closed(0) {
    SYNC_EnterCriticalSectionDefine(&List->Lock.Section, who);
  }
  ~MEM_AccessDllBase() { Close(); }
  MEM_AccessDllBase(const MEM_AccessDllBase &) = delete;
  MEM_AccessDllBase &operator=(const MEM_AccessDllBase &) = delete;

  void Close() {
    if (Closed) return;
    Closed = 1;
    SYNC_LeaveCriticalSectionDefine(&List->Lock.Section, "Close");
  }
  uint32_t GetCount() const { return List->Count; }
  uint32_t IsEmpty() const { return List->Count == 0; }
  // The cursor's element, or null when the cursor is on neither a node nor the list.
  T *Element() const {
    if (!Cursor || Cursor == &List->End || Cursor == &List->Head) return nullptr;
    return &Cursor->Element;
  }
  T *First() {
    Backwards = 0;
    Cursor = List->Head.Next;
    return Element();
  }
  T *Last() {
    Backwards = 1;
    Cursor = List->End.Previous;
    return Element();
  }
  T *Next() {
    if (!Element()) return nullptr;
    Cursor = Backwards ? Cursor->Previous : Cursor->Next;
    return Element();
  }
};

template <class T>
class MEM_ReadAccessDllClass : public MEM_AccessDllBase<T, false> {
 public:
  explicit MEM_ReadAccessDllClass(MEM_DllClass<T> *list, const char *who = "MEM_ReadAccessDllClass")
      : MEM_AccessDllBase<T, false>(list, who) {}
};

template <class T>
class MEM_WriteAccessDllClass : public MEM_AccessDllBase<T, true> {
  typedef MEM_AccessDllBase<T, true> Base;

 public:
  explicit MEM_WriteAccessDllClass(MEM_DllClass<T> *list, const char *who = "MEM_WriteAccessDllClass")
      : Base(list, who) {}
  uint32_t Append(const T &element) { return this->List->Append(element); }
  // Deletes the first node equal to the element; when that is the cursor's node the cursor
  // moves on as with DeleteCurrent.
  uint32_t Delete(const T &element) {
    for (typename Base::Node *node = this->List->Head.Next; node != &this->List->End; node = node->Next)
      if (MEM_ElementEqual(node->Element, element)) {
        if (node == this->Cursor) return DeleteCurrent();
        this->List->Unlink(node);
        return 1;
      }
    return 0;
  }
  void Clear() {
    this->List->ClearUnlocked();
    this->Cursor = nullptr;
  }
  // Unlinks the cursor's node; the cursor moves on to its neighbour in the walking direction.
  uint32_t DeleteCurrent() {
    if (!this->Element()) return 0;
    typename Base::Node *node = this->Cursor;
    this->Cursor = this->Backwards ? node->Previous : node->Next;
    this->List->Unlink(node);
    return 1;
  }
};

// Locked singly linked list with two sentinel nodes and a tail pointer.
template <class T>
class MEM_SllClass {
  static_assert(std::is_trivially_copyable_v<T>, "containers copy elements byte for byte");

 public:
  struct Node {
    Node *Next;
    T Element;
  };
  static_assert(alignof(Node) <= 16, "list nodes are at most 16-byte aligned");

  Node Head{};
  Node End{};
  Node *Tail;
  uint32_t Count = 0;
  uint32_t Keep = 0;
  SYNC_CriticalSectionClass Lock;
  MEM_ContainNodePool Pool;

  MEM_SllClass() : Tail(&Head) {
    Head.Next = &End;
    End.Next = nullptr;
  }
  ~MEM_SllClass() {
    if (!Keep) Clear();
  }
  MEM_SllClass(const MEM_SllClass &) = delete;
  MEM_SllClass &operator=(const MEM_SllClass &) = delete;

  void Clear() {
    SYNC_EnterCriticalSectionDefine(&Lock.Section, "Clear");
    ClearUnlocked();
    SYNC_LeaveCriticalSectionDefine(&Lock.Section, "Clear");
  }
  // Every node is freed at once with the chunks that hold them.
  void ClearUnlocked() {
    MEM_ContainReleasePool(&Pool);
    Head.Next = &End;
    Count = 0;
    Tail = &Head;
  }
  uint32_t Append(const T &element) {
    Node *node = (Node *)MEM_ContainTakeNode(&Pool, (uint32_t)sizeof(Node), (uint32_t)alignof(Node));
    if (!node) return 0;
    std::memcpy((void *)&node->Element, (const void *)&element, sizeof(T));
    node->Next = &End;
    Tail->Next = node;
    Tail = node;
    Count++;
    return 1;
  }
  // Unlinks the node behind before.
  void UnlinkAfter(Node *before) {
    Node *node = before->Next;
    before->Next = node->Next;
    if (node->Next == &End) Tail = before;
    Count--;
    MEM_ContainGiveNode(&Pool, node);
  }
  uint32_t Delete(const T &element) {
    for (Node *before = &Head; before->Next != &End; before = before->Next)
      if (MEM_ElementEqual(before->Next->Element, element)) {
        UnlinkAfter(before);
        return 1;
      }
    return 0;
  }
};

// Guard over a singly linked list; the cursor walks from First and remembers the node before.
template <class T, bool Writable>
class MEM_AccessSllBase {
 public:
  typedef typename MEM_SllClass<T>::Node Node;
  MEM_SllClass<T> *List;
  Node *Cursor;
  Node *Before;
  uint32_t Closed;

  MEM_AccessSllBase(MEM_SllClass<T> *list, const char *who) : List(list), Cursor(nullptr), Before(nullptr), Closed(0) {
    SYNC_EnterCriticalSectionDefine(&List->Lock.Section, who);
  }
  ~MEM_AccessSllBase() { Close(); }
  MEM_AccessSllBase(const MEM_AccessSllBase &) = delete;
  MEM_AccessSllBase &operator=(const MEM_AccessSllBase &) = delete;

  void Close() {
    if (Closed) return;
    Closed = 1;
    SYNC_LeaveCriticalSectionDefine(&List->Lock.Section, "Close");
  }
  uint32_t GetCount() const { return List->Count; }
  uint32_t IsEmpty() const { return List->Count == 0; }
  T *Element() const {
    if (!Cursor || Cursor == &List->End || Cursor == &List->Head) return nullptr;
    return &Cursor->Element;
  }
  T *First() {
    Before = &List->Head;
    Cursor = List->Head.Next;
    return Element();
  }
  T *Next() {
    if (!Cursor || Cursor == &List->End) return nullptr;
    Before = Cursor;
    Cursor = Cursor->Next;
    return Element();
  }
};

template <class T>
class MEM_ReadAccessSllClass : public MEM_AccessSllBase<T, false> {
 public:
  explicit MEM_ReadAccessSllClass(MEM_SllClass<T> *list, const char *who = "MEM_ReadAccessSllClass")
      : MEM_AccessSllBase<T, false>(list, who) {}
};

template <class T>
class MEM_WriteAccessSllClass : public MEM_AccessSllBase<T, true> {
  typedef MEM_AccessSllBase<T, true> Base;

 public:
  explicit MEM_WriteAccessSllClass(MEM_SllClass<T> *list, const char *who = "MEM_WriteAccessSllClass")
      : Base(list, who) {}
  uint32_t Append(const T &element) { return this->List->Append(element); }
  // Deletes the first node equal to the element; when that is the cursor's node the cursor
  // goes back as with DeleteCurrent.
  uint32_t Delete(const T &element) {
    for (typename Base::Node *before = &this->List->Head; before->Next != &this->List->End; before = before->Next)
      if (MEM_ElementEqual(before->Next->Element, element)) {
        if (before->Next == this->Cursor) return DeleteCurrent();
        if (before->Next == this->Before) this->Before = nullptr;
        this->List->UnlinkAfter(before);
        return 1;
      }
    return 0;
  }
  void Clear() {
    this->List->ClearUnlocked();
    this->Cursor = nullptr;
    this->Before = nullptr;
  }
  // Unlinks the cursor's node; the cursor goes back to the node before it, so that the next
  // step reaches the node after the deleted one.
  uint32_t DeleteCurrent() {
    if (!this->Element()) return 0;
    typename Base::Node *before = this->Before;
    if (!before || before->Next != this->Cursor)
      for (before = &this->List->Head; before->Next != this->Cursor; before = before->Next) {
      }
    this->List->UnlinkAfter(before);
    this->Cursor = before;
    this->Before = nullptr;  // found again by a further DeleteCurrent; Next needs only the cursor
    return 1;
  }
};
