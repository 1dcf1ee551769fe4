// Intrusive doubly linked lists: the steps that move a node out of a list, in front of another and to a list's front.
#pragma once
#include <cstdint>

// The links a node of an intrusive list carries at its start. A list is usually circular with a
// sentinel node linked to itself while the list is empty.
struct LIST_Link {
  LIST_Link *Next;
  LIST_Link *Prev;
};

// Links the node's neighbours to each other; the node's own links are left as they are. 1.
uint32_t LIST_Unlink(LIST_Link *node);
// Links newNode in front of node (between node's previous neighbour and node). 1.
uint32_t LIST_InsertBefore(LIST_Link *node, LIST_Link *newNode);
// Links node right behind the sentinel: the list's new first node. 1.
uint32_t LIST_PushFront(LIST_Link *sentinel, LIST_Link *node);
