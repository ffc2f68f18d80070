// The memoised interpreter against a second matcher: a direct, unmemoised transcription of the
// matching rules over a pattern tree, written with continuations. Random trees over a small
// alphabet are printed as pattern text, compiled and matched by both on short subjects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/pattern.h"

namespace quavi {
namespace {

struct Node;
using NodePtr = std::shared_ptr<const Node>;
using Sequence = std::vector<NodePtr>;

// A branch is a sequence; a pattern is a list of branches; a group holds a pattern.
struct Node {
  enum Kind { literal, any, char_class, negated_class, start, end, group, star, plus, optional };
  Kind kind;
  char c = 0;                          // literal
  std::string members;                 // classes
  std::vector<Sequence> branches;      // group
  NodePtr body;                        // closures
};

using Continuation = std::function<int(int)>;

class Reference {
 public:
  explicit Reference(const std::string& subject) : subject_(subject), n_(static_cast<int>(subject.size())) {}

  // The rules: first start with a match, positions only while characters are left.
  std::pair<int, int> search(const std::vector<Sequence>& pattern) {
    for (int start = 0; start < n_; ++start) {
      int end = alternatives(pattern, 0, start, [](int t) { return t; });
      if (end >= 0) return {start, end - start};
    }
    return {-1, 0};
  }

 private:
  // Branch `i` with the rest, against the later branches: the end further right wins.
  int alternatives(const std::vector<Sequence>& branches, std::size_t i, int s, const Continuation& k) {
    int a = sequence(branches[i], 0, s, k);
    if (i + 1 == branches.size()) return a;
    if (a == n_) return a;
    int b = alternatives(branches, i + 1, s, k);
    return std::max(a, b);
  }

  int sequence(const Sequence& items, std::size_t i, int s, const Continuation& k) {
    if (i == items.size()) return k(s);
    Continuation rest = [&, i](int t) { return sequence(items, i + 1, t, k); };
    return node(*items[i], s, rest);
  }

  int alone(const Node& body, int s) { return node(body, s, [](int t) { return t; }); }

  int node(const Node& x, int s, const Continuation& rest) {
    switch (x.kind) {
      case Node::literal: return s < n_ && subject_[s] == x.c ? rest(s + 1) : -1;
      case Node::any: return s < n_ ? rest(s + 1) : -1;
      case Node::char_class:
      case Node::negated_class: {
        if (s >= n_) return -1;
        bool member = x.members.find(subject_[s]) != std::string::npos;
        return member == (x.kind == Node::char_class) ? rest(s + 1) : -1;
      }
      case Node::start: return s == 0 ? rest(s) : -1;
      case Node::end: return s == n_ ? rest(s) : -1;
      case Node::group: return alternatives(x.branches, 0, s, rest);
      case Node::star:
      case Node::plus: return closure(x, s, rest);
      case Node::optional: {
        int t = alone(*x.body, s);
        if (t >= 0) {
          int r = rest(t);
          if (r >= 0) return r;
        }
        return rest(s);
      }
    }
    return -1;
  }

  // closure(s) = closure(t) or else rest(t) when the body matches s..t; otherwise rest(s) for
  // "*" and none for "+". A repetition that consumes nothing stops: rest(s).
  int closure(const Node& x, int s, const Continuation& rest) {
    int t = alone(*x.body, s);
    if (t < 0) return x.kind == Node::star ? rest(s) : -1;
    if (t == s) return rest(s);
    int again = closure(x, t, rest);
    return again >= 0 ? again : rest(t);
  }

  const std::string& subject_;
  int n_;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // A random pattern and its text.
  std::vector<Sequence> pattern(int depth, std::string& text) {
    std::vector<Sequence> branches;
    int count = pick(depth > 0 ? 3 : 2) + 1;
    for (int b = 0; b < count; ++b) {
      if (b > 0) text += '|';
      branches.push_back(branch(depth, text));
    }
    return branches;
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  Sequence branch(int depth, std::string& text) {
    Sequence items;
    if (pick(6) == 0) {
      items.push_back(make(Node::start));
      text += '^';
    }
    int atoms = pick(3) + 1;
    for (int a = 0; a < atoms; ++a) items.push_back(atom(depth, text));
    return items;
  }

  NodePtr atom(int depth, std::string& text) {
    auto node = std::make_shared<Node>();
    switch (pick(depth > 0 ? 7 : 6)) {
      case 0:
      case 1: node->kind = Node::literal; node->c = "ab"[pick(2)]; text += node->c; break;
      case 2: node->kind = Node::any; text += '.'; break;
      case 3: node->kind = Node::char_class; node->members = "ab"; text += "[ab]"; break;
      case 4: node->kind = Node::negated_class; node->members = "a"; text += "[^a]"; break;
      case 5: node->kind = Node::end; text += '$'; break;
      default:
        node->kind = Node::group;
        text += '(';
        node->branches = pattern(depth - 1, text);
        text += ')';
    }
    const int closure = pick(5);
    if (closure >= 3) return node;
    auto wrapped = std::make_shared<Node>();
    wrapped->kind = closure == 0 ? Node::star : closure == 1 ? Node::plus : Node::optional;
    wrapped->body = node;
    text += "*+?"[closure];
    return wrapped;
  }

  static NodePtr make(Node::Kind kind) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    return node;
  }

  std::mt19937 random_;
};

TEST(PatternReference, AgreesWithADirectTranscriptionOfTheRules) {
  Generator generator(20240601u);
  std::mt19937 random(7u);
  const std::string alphabet = "abc";
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    std::vector<Sequence> tree = generator.pattern(2, text);
    CompiledPattern pattern;
    if (!compile(text, pattern)) continue;  // a body grown past 255 bytes
    for (int trial = 0; trial < 6; ++trial) {
      std::string subject;
      const int length = static_cast<int>(random() % 8);
      for (int i = 0; i < length; ++i) subject += alphabet[random() % alphabet.size()];
      std::pair<int, int> expected = Reference(subject).search(tree);
      std::optional<std::size_t> start = match(subject, pattern);
      SCOPED_TRACE(text + " on \"" + subject + "\"");
      if (expected.first < 0) {
        EXPECT_FALSE(start);
      } else {
        ASSERT_TRUE(start);
        EXPECT_EQ(static_cast<int>(*start), expected.first);
        EXPECT_EQ(static_cast<int>(last_match().length), expected.second);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 15000);
}

}  // namespace
}  // namespace quavi
