// AVL tree: balance after every insertion (heights checked by recursion, independent of the
// balance fields the tree keeps), search modes against std::set, and the cursor against
// repeated next searches.
#include "store/avl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/util.h"

namespace quavi {
namespace {

// Height of a subtree; fails the test when a node's recorded balance is not the difference of
// its subtrees' heights or the difference exceeds one.
int checked_height(const AvlNode* node, const AvlCompare compare) {
  if (!node) return 0;
  int l = checked_height(node->left, compare);
  int r = checked_height(node->right, compare);
  EXPECT_EQ(node->balance, r - l) << "at key '" << node->key << "'";
  EXPECT_LE(std::abs(r - l), 1);
  if (node->left) {
    EXPECT_LT(compare(node->left->key, node->key), 0);
  }
  if (node->right) {
    EXPECT_GT(compare(node->right->key, node->key), 0);
  }
  return 1 + std::max(l, r);
}

std::string id_key(long id) {
  char text[24];
  std::snprintf(text, sizeof text, "%10ld", id);
  return text;
}

void collect(void* data, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(data));
}

class AvlTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_ = avl_create(compare_keys); }
  void TearDown() override { avl_destroy(tree_); }
  // Keys live in `keys_`, reserved so that their texts never move.
  bool insert(const std::string& key) {
    keys_.push_back(key);
    return avl_insert(tree_, keys_.back().c_str(), const_cast<char*>(keys_.back().c_str()));
  }
  std::vector<std::string> walk() {
    std::vector<std::string> seen;
    avl_walk(tree_, collect, &seen);
    return seen;
  }
  AvlTree* tree_ = nullptr;
  std::vector<std::string> keys_ = std::vector<std::string>();
};

TEST_F(AvlTest, EmptyTreeFindsNothing) {
  for (int mode : {kAvlFirst, kAvlLast, kAvlNext, kAvlPrevious, kAvlExact})
    EXPECT_FALSE(avl_find(tree_, "x", mode, nullptr)) << "mode " << mode;
  AvlCursor cursor;
  EXPECT_FALSE(avl_cursor_first(cursor, tree_));
  EXPECT_EQ(avl_height(tree_), 0);
}

// Ascending insertion: after 2^k - 1 keys the tree is complete (every balance 0) with height k;
// in between it stays within the AVL bound.
TEST_F(AvlTest, AscendingInsertionGivesCompleteTrees) {
  keys_.reserve(1 << 12);
  long n = 0;
  for (int k = 1; k <= 12; ++k) {
    long target = (1L << k) - 1;
    while (n < target) ASSERT_TRUE(insert(id_key(n++)));
    EXPECT_EQ(checked_height(tree_->root, compare_keys), k) << "after " << n;
    EXPECT_EQ(avl_height(tree_), k);
    std::vector<const AvlNode*> stack{tree_->root};
    int unbalanced = 0;
    while (!stack.empty()) {
      const AvlNode* node = stack.back();
      stack.pop_back();
      if (!node) continue;
      unbalanced += node->balance != 0;
      stack.push_back(node->left);
      stack.push_back(node->right);
    }
    EXPECT_EQ(unbalanced, 0) << "tree of " << n << " keys is not complete";
  }
}

TEST_F(AvlTest, RandomInsertionKeepsOrderAndBalance) {
  std::mt19937 random(7);
  std::set<std::string> reference;
  keys_.reserve(3000);
  for (int i = 0; i < 3000; ++i) {
    std::string key = "P" + std::to_string(random() % 2000);
    bool fresh = reference.insert(key).second;
    ASSERT_EQ(insert(key), fresh) << key;
    if (i % 97 == 0) checked_height(tree_->root, compare_keys);
  }
  int height = checked_height(tree_->root, compare_keys);
  EXPECT_LE(height, 1.45 * std::log2(reference.size() + 2));
  std::vector<std::string> expected(reference.begin(), reference.end());
  EXPECT_EQ(walk(), expected);
  EXPECT_EQ(tree_->size, reference.size());
}

TEST_F(AvlTest, SearchModesAgreeWithOrderedSet) {
  keys_.reserve(64);
  std::set<std::string> reference;
  for (const char* key : {"P9", "P10", "A", "Z", "P1", "M", "P100", "B"}) {
    insert(key);
    reference.insert(key);
  }
  auto found = [&](const char* key, int mode) -> std::string {
    void* data = nullptr;
    return avl_find(tree_, key, mode, &data) ? static_cast<const char*>(data) : "<none>";
  };
  EXPECT_EQ(found(nullptr, kAvlFirst), *reference.begin());
  EXPECT_EQ(found(nullptr, kAvlLast), *reference.rbegin());
  for (auto it = reference.begin(); it != reference.end(); ++it) {
    EXPECT_EQ(found(it->c_str(), kAvlExact), *it);
    auto next = std::next(it);
    EXPECT_EQ(found(it->c_str(), kAvlNext), next == reference.end() ? "<none>" : *next);
    EXPECT_EQ(found(it->c_str(), kAvlPrevious), it == reference.begin() ? "<none>" : *std::prev(it));
  }
  // Keys not in the tree have neither successor nor predecessor, even with larger keys present.
  EXPECT_EQ(found("P5", kAvlNext), "<none>");
  EXPECT_EQ(found("P5", kAvlPrevious), "<none>");
  EXPECT_EQ(found("P5", kAvlExact), "<none>");
  // Byte order: "P10" before "P9".
  EXPECT_EQ(found("P10", kAvlNext), "P100");
}

TEST_F(AvlTest, DuplicateLeavesTreeUnchanged) {
  keys_.reserve(16);
  for (const char* key : {"b", "a", "c"}) insert(key);
  std::vector<std::string> before = walk();
  const AvlNode* root = tree_->root;
  unsigned long version = tree_->version;
  EXPECT_FALSE(insert("a"));
  EXPECT_EQ(walk(), before);
  EXPECT_EQ(tree_->root, root);
  EXPECT_EQ(tree_->version, version);
}

// The cursor visits exactly the sequence of repeated next searches, also when keys are
// inserted during the walk (it then finds its key again).
TEST_F(AvlTest, CursorMatchesRepeatedNextSearches) {
  keys_.reserve(600);
  std::mt19937 random(11);
  for (int i = 0; i < 400; ++i) insert(id_key(static_cast<long>(random() % 100000)));
  AvlCursor cursor;
  ASSERT_TRUE(avl_cursor_first(cursor, tree_));
  const char* key = avl_find_node(tree_, nullptr, kAvlFirst)->key;
  int steps = 1;
  for (;;) {
    ASSERT_STREQ(avl_cursor_node(cursor)->key, key);
    if (steps % 3 == 0) insert(id_key(static_cast<long>(random() % 100000)));
    AvlNode* next = avl_find_node(tree_, key, kAvlNext);
    bool moved = avl_cursor_next(cursor);
    ASSERT_EQ(moved, next != nullptr);
    if (!next) break;
    key = next->key;
    ++steps;
  }
}

}  // namespace
}  // namespace quavi
