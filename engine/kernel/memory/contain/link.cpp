// Intrusive doubly linked lists: unlinking a node and linking one in front of another.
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
