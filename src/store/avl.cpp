// AVL tree over string keys. Insertion is the textbook recursive scheme (Wirth, Algorithms and
// Data Structures, balanced-tree insertion) on the link that holds the current subtree, with a
// flag telling the caller whether its subtree grew; one single or double rotation per insertion
// restores the balance.
#include "store/avl.h"

#include <new>

#include "base/util.h"

namespace quavi {

// Nodes come from blocks that double in size up to a limit: a small table costs one small
// block, a table of a million records a few hundred allocations instead of a million.
struct AvlNodeBlock {
  AvlNodeBlock* next;
  std::size_t capacity;
  AvlNode nodes[1];  // `capacity` nodes in fact
};

namespace {

constexpr std::size_t kFirstBlockNodes = 32;
constexpr std::size_t kLargestBlockNodes = 8192;

AvlNode* new_node(AvlTree* tree, const char* key, void* data) {
  AvlNodeBlock* block = tree->blocks;
  if (!block || tree->block_used == block->capacity) {
    std::size_t capacity = block ? block->capacity * 2 : kFirstBlockNodes;
    if (capacity > kLargestBlockNodes) capacity = kLargestBlockNodes;
    auto* fresh = static_cast<AvlNodeBlock*>(
        alloc_zeroed(1, sizeof(AvlNodeBlock) + (capacity - 1) * sizeof(AvlNode)));
    fresh->next = block;
    fresh->capacity = capacity;
    tree->blocks = fresh;
    tree->block_used = 0;
    block = fresh;
  }
  AvlNode* node = &block->nodes[tree->block_used++];
  *node = AvlNode{0, key, nullptr, nullptr, data};
  return node;
}

// Rebalances `link` whose subtree leans two levels to `side` (-1 left, +1 right) after a
// growth on that side. Afterwards the subtree has its old height again.
void rebalance(AvlNode** link, int side) {
  AvlNode* node = *link;
  AvlNode*& node_s = side < 0 ? node->left : node->right;
  AvlNode* child = node_s;
  if (child->balance == side) {
    // Single rotation: the child rises, the node becomes its opposite child.
    AvlNode*& child_opposite = side < 0 ? child->right : child->left;
    node_s = child_opposite;
    child_opposite = node;
    node->balance = 0;
    *link = child;
  } else {
    // Double rotation: the grandchild on the child's opposite side rises above both.
    AvlNode*& child_opposite = side < 0 ? child->right : child->left;
    AvlNode* grand = child_opposite;
    AvlNode*& grand_s = side < 0 ? grand->left : grand->right;
    AvlNode*& grand_opposite = side < 0 ? grand->right : grand->left;
    child_opposite = grand_s;
    grand_s = child;
    node_s = grand_opposite;
    grand_opposite = node;
    node->balance = grand->balance == side ? -side : 0;
    child->balance = grand->balance == -side ? side : 0;
    *link = grand;
  }
  (*link)->balance = 0;
}

// Returns true when the subtree at `link` grew; sets `duplicate` when the key was present.
// `fresh` is the node to link in, nullptr to take one from the tree's blocks.
bool insert_at(AvlTree* tree, AvlNode** link, const char* key, void* data, AvlNode* fresh,
               bool& duplicate) {
  AvlNode* node = *link;
  if (!node) {
    if (fresh) {
      *fresh = AvlNode{0, key, nullptr, nullptr, data};
      *link = fresh;
    } else {
      *link = new_node(tree, key, data);
    }
    return true;
  }
  int c = tree->compare(key, node->key);
  if (c == 0) {
    duplicate = true;
    return false;
  }
  int side = c < 0 ? -1 : 1;
  bool grew = insert_at(tree, side < 0 ? &node->left : &node->right, key, data, fresh, duplicate);
  if (!grew) return false;
  if (node->balance == 0) {
    node->balance = side;
    return true;
  }
  if (node->balance == -side) {
    node->balance = 0;
    return false;
  }
  rebalance(link, side);
  return false;
}

// Exact descent remembering the last node where the search went left (successor candidate)
// and the last where it went right (predecessor candidate).
AvlNode* descend(const AvlTree* tree, const char* key, AvlNode** successor, AvlNode** predecessor) {
  AvlNode* node = tree->root;
  while (node) {
    int c = tree->compare(key, node->key);
    if (c == 0) return node;
    if (c < 0) {
      *successor = node;
      node = node->left;
    } else {
      *predecessor = node;
      node = node->right;
    }
  }
  return nullptr;
}

AvlNode* leftmost(AvlNode* node) {
  while (node && node->left) node = node->left;
  return node;
}

AvlNode* rightmost(AvlNode* node) {
  while (node && node->right) node = node->right;
  return node;
}

int height_of(const AvlNode* node) {
  if (!node) return 0;
  int l = height_of(node->left);
  int r = height_of(node->right);
  return 1 + (l > r ? l : r);
}

void walk_in_order(const AvlNode* node, void (*visit)(void*, void*), void* context) {
  while (node) {
    walk_in_order(node->left, visit, context);
    visit(node->data, context);
    node = node->right;
  }
}

void push(AvlCursor& cursor, AvlNode* node) {
  // The AVL height bound keeps any real tree far below kMaxDepth.
  if (cursor.depth < AvlCursor::kMaxDepth) cursor.path[cursor.depth++] = node;
}

void push_leftmost(AvlCursor& cursor, AvlNode* node) {
  for (; node; node = node->left) push(cursor, node);
}

}  // namespace

AvlTree* avl_create(AvlCompare compare) {
  auto* tree = static_cast<AvlTree*>(alloc_zeroed(1, sizeof(AvlTree)));
  if (!tree) return nullptr;
  new (tree) AvlTree{};
  tree->compare = compare;
  return tree;
}

namespace {

bool insert_into_tree(AvlTree* tree, const char* key, void* data, AvlNode* fresh) {
  bool duplicate = false;
  insert_at(tree, &tree->root, key, data, fresh, duplicate);
  if (duplicate) return false;
  ++tree->version;
  ++tree->size;
  return true;
}

}  // namespace

bool avl_insert(AvlTree* tree, const char* key, void* data) {
  return insert_into_tree(tree, key, data, nullptr);
}

bool avl_insert_node(AvlTree* tree, AvlNode* node) {
  return insert_into_tree(tree, node->key, node->data, node);
}

AvlNode* avl_find_node(const AvlTree* tree, const char* key, int mode) {
  if (!tree || !tree->root) return nullptr;
  switch (mode) {
    case kAvlFirst:
      return leftmost(tree->root);
    case kAvlLast:
      return rightmost(tree->root);
    case kAvlExact: {
      AvlNode* successor = nullptr;
      AvlNode* predecessor = nullptr;
      return descend(tree, key, &successor, &predecessor);
    }
    case kAvlNext: {
      AvlNode* successor = nullptr;
      AvlNode* predecessor = nullptr;
      AvlNode* node = descend(tree, key, &successor, &predecessor);
      if (!node) return nullptr;
      return node->right ? leftmost(node->right) : successor;
    }
    case kAvlPrevious: {
      AvlNode* successor = nullptr;
      AvlNode* predecessor = nullptr;
      AvlNode* node = descend(tree, key, &successor, &predecessor);
      if (!node) return nullptr;
      return node->left ? rightmost(node->left) : predecessor;
    }
    default:
      return nullptr;
  }
}

bool avl_find(const AvlTree* tree, const char* key, int mode, void** data) {
  AvlNode* node = avl_find_node(tree, key, mode);
  if (!node) return false;
  if (data) *data = node->data;
  return true;
}

void avl_walk(const AvlTree* tree, void (*visit)(void*, void*), void* context) {
  if (tree) walk_in_order(tree->root, visit, context);
}

void avl_destroy(AvlTree* tree) {
  if (!tree) return;
  for (AvlNodeBlock* block = tree->blocks; block;) {
    AvlNodeBlock* next = block->next;
    release_block(block);
    block = next;
  }
  release_block(tree);
}

int avl_height(const AvlTree* tree) { return tree ? height_of(tree->root) : 0; }

bool avl_cursor_first(AvlCursor& cursor, const AvlTree* tree) {
  cursor.tree = tree;
  cursor.path_known = true;
  cursor.version = tree ? tree->version : 0;
  cursor.depth = 0;
  if (tree) push_leftmost(cursor, tree->root);
  return cursor.depth > 0;
}

bool avl_cursor_find(AvlCursor& cursor, const AvlTree* tree, const char* key) {
  cursor.tree = tree;
  cursor.path_known = true;
  cursor.version = tree ? tree->version : 0;
  cursor.depth = 0;
  for (AvlNode* node = tree ? tree->root : nullptr; node;) {
    push(cursor, node);
    int c = tree->compare(key, node->key);
    if (c == 0) return true;
    node = c < 0 ? node->left : node->right;
  }
  cursor.depth = 0;
  return false;
}

void avl_cursor_at(AvlCursor& cursor, const AvlTree* tree, AvlNode* node) {
  cursor.tree = tree;
  cursor.version = tree ? tree->version : 0;
  cursor.path_known = false;
  cursor.depth = 0;
  if (node) cursor.path[cursor.depth++] = node;
}

bool avl_cursor_next(AvlCursor& cursor) {
  AvlNode* current = avl_cursor_node(cursor);
  if (!current) return false;
  // An insertion may have rotated nodes on the remembered path, or there is no path yet;
  // rebuild it from the key.
  if ((!cursor.path_known || cursor.version != cursor.tree->version) &&
      !avl_cursor_find(cursor, cursor.tree, current->key))
    return false;
  if (current->right) {
    push_leftmost(cursor, current->right);
    return true;
  }
  // Climb while we come up from a right child; the first parent reached from its left child
  // is the successor.
  AvlNode* child = cursor.path[--cursor.depth];
  while (cursor.depth > 0 && cursor.path[cursor.depth - 1]->right == child)
    child = cursor.path[--cursor.depth];
  return cursor.depth > 0;
}

}  // namespace quavi
