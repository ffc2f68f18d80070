// The in-memory form of a keyed table: a height-balanced binary search tree over NUL-terminated
// string keys, with insertion (duplicates refused), exact/first/last/next/previous search, an
// in-order walk and destruction. There is no deletion, so a node never moves in memory once it
// is made; only the links between nodes change when the tree rebalances.
//
// Ownership: the tree never copies keys or data. The caller owns both and keeps them alive while
// the node exists; Destroy releases the nodes and the handle, never keys or data.
// Allocation goes through the checked allocator (fatal 18 when memory runs out).
#pragma once

#include <cstddef>

namespace quavi {

using AvlCompare = int (*)(const char*, const char*);

struct AvlNode {
  int balance;  // -1 left subtree one higher, 0 equal, +1 right subtree one higher
  const char* key;
  AvlNode* left;
  AvlNode* right;
  void* data;
};

struct AvlNodeBlock;  // nodes are carved from blocks so that a big tree costs few allocations

struct AvlTree {
  AvlNode* root = nullptr;
  AvlCompare compare = nullptr;
  unsigned long version = 0;  // grows with every successful insertion (links may have moved)
  std::size_t size = 0;
  AvlNodeBlock* blocks = nullptr;
  std::size_t block_used = 0;
};

// Search modes of avl_find: one bit each, so no mode can be mistaken for another; any other
// value finds nothing.
enum AvlFindMode {
  kAvlFirst = 1,     // smallest key; the key argument is ignored
  kAvlLast = 2,      // largest key; the key argument is ignored
  kAvlPrevious = 4,  // in-order predecessor of the node whose key equals the argument
  kAvlNext = 8,      // in-order successor of that node
  kAvlExact = 16,    // the node whose key equals the argument
};

// nullptr only if the handle cannot be allocated (the checked allocator ends the run first).
AvlTree* avl_create(AvlCompare compare);
// true when inserted; false when an equal key is present (the tree is then unchanged).
bool avl_insert(AvlTree* tree, const char* key, void* data);
// As avl_insert with a node whose storage the caller provides (key and data set, the rest is
// filled in) and keeps until after avl_destroy; lets a caller keep a node beside its key.
bool avl_insert_node(AvlTree* tree, AvlNode* node);
// The node found in `mode`, or nullptr. Next/previous of a key not in the tree is nullptr.
AvlNode* avl_find_node(const AvlTree* tree, const char* key, int mode);
// As avl_find_node, giving the node's data through `data` (untouched when not found).
bool avl_find(const AvlTree* tree, const char* key, int mode, void** data);
// Calls `visit(data, context)` for every node in ascending key order.
void avl_walk(const AvlTree* tree, void (*visit)(void* data, void* context), void* context);
// Releases every node and the handle; keys and data stay with the caller. nullptr is ignored.
void avl_destroy(AvlTree* tree);

// Height of the tree (0 when empty); for tests and statistics.
int avl_height(const AvlTree* tree);

// A position in the tree that steps to the in-order successor in amortised constant time by
// keeping the path from the root. Stepping a full table this way gives exactly the order of
// repeated kAvlNext searches, without searching every key again from the root. When the tree
// has been changed since the cursor was placed, the step falls back to a fresh search.
struct AvlCursor {
  static constexpr int kMaxDepth = 96;  // AVL height stays below 1.45 log2(n + 2)
  const AvlTree* tree = nullptr;
  unsigned long version = 0;
  bool path_known = true;  // false: only the current node is known (avl_cursor_at)
  int depth = 0;  // path[depth - 1] is the current node; 0 = not positioned
  AvlNode* path[kMaxDepth];
};

// Position on the smallest key; false (unpositioned) when the tree is empty.
bool avl_cursor_first(AvlCursor& cursor, const AvlTree* tree);
// Position on the node whose key equals `key`; false (unpositioned) when there is none.
bool avl_cursor_find(AvlCursor& cursor, const AvlTree* tree, const char* key);
// Position on a node found by other means (a caller's own exact-key index); the first step
// then finds the path from the root.
void avl_cursor_at(AvlCursor& cursor, const AvlTree* tree, AvlNode* node);
// Step to the successor; false (unpositioned) after the largest key or when unpositioned.
bool avl_cursor_next(AvlCursor& cursor);
// The current node, nullptr when unpositioned.
inline AvlNode* avl_cursor_node(const AvlCursor& cursor) {
  return cursor.depth > 0 ? cursor.path[cursor.depth - 1] : nullptr;
}

}  // namespace quavi
