// Intrusive doubly linked lists: unlinking a node, linking one in front of another and at a list's front.
#include "kernel/memory/contain/link.h"

uint32_t LIST_Unlink(LIST_Link *node) {
  node->Prev->Next = node->Next;
  node->Next->Prev = node->Prev;
  return 1;
}

uint32_t LIST_InsertBefore(LIST_Link *node, LIST_Link *newNode) {
  newNode->Next = node;
  newNode->Prev = node->Prev;
  node->Prev->Next = newNode;
  node->Prev = newNode;
  return 1;
}

// In front of the first node: behind the sentinel.
uint32_t LIST_PushFront(LIST_Link *sentinel, LIST_Link *node) { return LIST_InsertBefore(sentinel->Next, node); }
