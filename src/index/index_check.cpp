// The integrity checker: reads an index file on its own through the file
// seam and lists every broken invariant of the tree and the free list. It
// holds at least as much against a file as the index does while reading one,
// so a file it passes is one that every operation can work on.
#include "index/index_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "index/index_internal.h"
#include "platform/file_io.h"
#include "platform/text_format.h"

namespace {

constexpr size_t MAX_PROBLEMS = 100;
constexpr int64_t WHOLE_FILE_LIMIT = 64 << 20;

enum class NodeUse : uint8_t { UNSEEN, TREE, FREE };

// "root" or "node <position>", as the problem lines name a node; made only
// when a line is written.
class NodeName {
 public:
  explicit NodeName(int32_t position) : position_(position) {}
  const char* c_str() {
    if (position_ == 0) return "root";
    snprintf(text_, sizeof text_, "node %ld", static_cast<long>(position_));
    return text_;
  }

 private:
  int32_t position_;
  char text_[24] = {};
};

class IndexChecker {
 public:
  IndexChecker(const CheckedEntrySink& each_entry, CheckReading reading)
      : each_entry_(each_entry), reading_(reading) {}

  std::vector<std::string> run(const char* file_name) {
    handle_ = io_.open_read_only(file_name);
    if (handle_ <= 0) {
      problem(0, "file %s cannot be opened", file_name);
      return problems_;
    }
    check_file();
    io_.close_file(handle_);
    return problems_;
  }

  // The same checks on a file already open through the seam, left open.
  std::vector<std::string> run_open(int handle) {
    handle_ = handle;
    check_file();
    return problems_;
  }

  // The node in which the first problem was found; 0 for the header, the
  // root and the file as a whole.
  int32_t first_problem_position() const { return first_problem_position_; }

 private:
  // A problem found in the node at `position` (0: the header or the root).
  [[gnu::format(printf, 3, 4)]] void problem(int64_t position, const char* format, ...) {
    if (problems_.empty()) first_problem_position_ = static_cast<int32_t>(position);
    if (problems_.size() > MAX_PROBLEMS) return;
    if (problems_.size() == MAX_PROBLEMS) {
      problems_.emplace_back("further problems not listed");
      return;
    }
    va_list args;
    va_start(args, format);
    problems_.push_back(format_text_list(format, args));
    va_end(args);
  }

  void check_file() {
    length_ = io_.file_length(handle_);
    if (length_ < 0) {
      problem(0, "file length cannot be learnt");
      return;
    }
    if (length_ < HEADER_SIZE) {
      problem(0, "file is %lld bytes long, shorter than its %d-byte header",
              static_cast<long long>(length_), HEADER_SIZE);
      return;
    }
    if (!file_length_valid(length_))
      problem(0, "file length %lld is not %d + %d x k", static_cast<long long>(length_),
              HEADER_SIZE, NODE_SIZE);
    if (length_ > INT32_MAX) length_ = INT32_MAX;
    uses_.assign(static_cast<size_t>((length_ - HEADER_SIZE) / NODE_SIZE), NodeUse::UNSEEN);
    // The whole file in view costs nothing to read; without a view, a file of
    // ordinary size is read in one go and a huge one node by node. The view
    // lasts while the checker makes no other call on the seam, and it makes
    // none until it is done. Read node by node, the file is never held.
    if (reading_ == CheckReading::IN_PLACE)
      whole_file_ =
          static_cast<const uint8_t*>(io_.view_at(handle_, 0, static_cast<size_t>(length_)));
    if (reading_ == CheckReading::IN_PLACE && whole_file_ == nullptr &&
        length_ <= WHOLE_FILE_LIMIT) {
      contents_.resize(static_cast<size_t>(length_));
      if (io_.read_at(handle_, 0, contents_.data(), contents_.size()) != length_) {
        problem(0, "file cannot be read");
        return;
      }
      whole_file_ = contents_.data();
    }
    if (!read_bytes(0, &header_, HEADER_SIZE)) {
      problem(0, "header cannot be read");
      return;
    }
    if (header_.height < 1 || header_.height > MAX_LEVELS)
      problem(0, "height %d is outside 1 to %d", header_.height, MAX_LEVELS);
    if (header_.free_head != NO_NODE && !node_position_valid(header_.free_head, length_))
      problem(0, "free_head %ld is not a node position of the file",
              static_cast<long>(header_.free_head));
    check_node(header_.root, 0, 0);
    check_free_list();
    check_leaks();
  }

  // In-order walk of the subtree of `node` at `depth`: the keys met must
  // never decrease, whatever node they are in. `position` is 0 for the root.
  void check_node(const IndexNode& node, int32_t position, int depth) {
    bool root = depth == 0;
    NodeName where(position);
    if (node.used < 0 || node.used > ENTRY_SPACE) {
      problem(position, "%s: used %d is outside 0 to %d", where.c_str(), node.used, ENTRY_SPACE);
      return;
    }
    bool leaf = node.first_child == NO_NODE;
    if (node.used == 0 && !(root && leaf)) problem(position, "%s: holds no entry", where.c_str());
    if (header_.height >= 1 && header_.height <= MAX_LEVELS &&
        leaf != (depth == header_.height - 1))
      problem(position, "%s: a %s at depth %d of a tree of height %d", where.c_str(),
              leaf ? "leaf" : "internal node", depth, header_.height);
    if (leaf && node_content_sound(node, length_)) {
      walk_sound_leaf(node, position);
      return;
    }
    // Find the entries first, so that a badly packed node is not followed.
    int offsets[ENTRY_SPACE / ENTRY_OVERHEAD + 1];
    int count = 0;
    for (int off = 0; off < node.used;) {
      const char* key = entry_key_at(node, off);
      const void* nul =
          node.used - off >= ENTRY_OVERHEAD ? memchr(key, '\0', node.used - off - 8) : nullptr;
      if (nul == nullptr) {
        problem(position, "%s: entry at offset %d runs past used %d", where.c_str(), off,
                node.used);
        return;
      }
      int key_length = static_cast<int>(static_cast<const char*>(nul) - key);
      if (key_length > MAX_KEY_LENGTH)
        problem(position, "%s: key at offset %d has %d characters", where.c_str(), off, key_length);
      offsets[count++] = off;
      off += ENTRY_OVERHEAD + key_length;
    }
    if (!leaf) visit_child(node.first_child, depth + 1, position, -1);
    for (int e = 0; e < count; ++e) {
      int off = offsets[e];
      const char* key = entry_key_at(node, off);
      if (have_last_key_ && strcmp(last_key_, key) > 0)
        problem(position, "%s: key \"%.40s\" at offset %d comes after \"%.40s\" in the walk",
                where.c_str(), key, off, last_key_);
      size_t key_length = strnlen(key, KEY_CAPACITY);
      memcpy(last_key_, key, key_length);
      last_key_[key_length] = '\0';
      have_last_key_ = true;
      if (each_entry_) each_entry_(last_key_, entry_rec_pos_at(node, off));
      int32_t child = entry_child_at(node, off);
      if (!leaf)
        visit_child(child, depth + 1, position, off);
      else if (child != NO_NODE)
        problem(position, "%s: leaf entry at offset %d has child %ld", where.c_str(), off,
                static_cast<long>(child));
    }
  }

  // The leaves hold nearly every entry. One that passes the reader's own
  // check of a node (its packing, its key lengths, its keys in order, no
  // child links) is sound within itself, so of the walk's checks only the
  // order against the key before the leaf is left to make.
  void walk_sound_leaf(const IndexNode& node, int32_t position) {
    if (node.used == 0) return;
    const char* first = entry_key_at(node, 0);
    if (have_last_key_ && strcmp(last_key_, first) > 0)
      problem(position, "%s: key \"%.40s\" at offset 0 comes after \"%.40s\" in the walk",
              NodeName(position).c_str(), first, last_key_);
    int off = 0, last = 0;
    while (off < node.used) {
      if (each_entry_) each_entry_(entry_key_at(node, off), entry_rec_pos_at(node, off));
      last = off;
      off += entry_size_at(node, off);
    }
    const char* key = entry_key_at(node, last);
    size_t key_length = strlen(key);
    memcpy(last_key_, key, key_length + 1);
    have_last_key_ = true;
  }

  // `entry_off` is the offset of the entry whose child this is, -1 for the
  // first child.
  void visit_child(int32_t position, int depth, int32_t parent, int entry_off) {
    if (!node_position_valid(position, length_)) {
      problem(parent, "%s: child %ld of entry at offset %d is not a node position of the file",
              NodeName(parent).c_str(), static_cast<long>(position), entry_off);
      return;
    }
    if (depth >= MAX_LEVELS) {
      problem(parent, "%s: child of entry at offset %d lies deeper than %d levels",
              NodeName(parent).c_str(), entry_off, MAX_LEVELS);
      return;
    }
    NodeUse& use = use_of(position);
    if (use != NodeUse::UNSEEN) {
      problem(position, "node %ld is reached a second time, from %s", static_cast<long>(position),
              NodeName(parent).c_str());
      return;
    }
    use = NodeUse::TREE;
    IndexNode node;
    if (!read_bytes(position, &node, NODE_SIZE)) {
      problem(position, "node %ld cannot be read", static_cast<long>(position));
      return;
    }
    if (node.first_child == FREE_MARK) {
      problem(position, "node %ld is marked free but is in the tree", static_cast<long>(position));
      return;
    }
    if (node.own_pos != position)
      problem(position, "node %ld holds own_pos %ld", static_cast<long>(position),
              static_cast<long>(node.own_pos));
    check_node(node, position, depth);
  }

  void check_free_list() {
    int32_t position = header_.free_head;
    int32_t linked_from = 0;
    while (position != NO_NODE) {
      if (!node_position_valid(position, length_)) {
        problem(linked_from, "free list leads to %ld, not a node position of the file",
                static_cast<long>(position));
        return;
      }
      NodeUse& use = use_of(position);
      if (use == NodeUse::TREE) {
        problem(position, "node %ld is both in the tree and on the free list",
                static_cast<long>(position));
        return;
      }
      if (use == NodeUse::FREE) {
        problem(position, "free list runs in a circle at %ld", static_cast<long>(position));
        return;
      }
      use = NodeUse::FREE;
      IndexNode node;
      if (!read_bytes(position, &node, NODE_SIZE)) {
        problem(position, "free node %ld cannot be read", static_cast<long>(position));
        return;
      }
      if (node.first_child != FREE_MARK)
        problem(position, "free node %ld is not marked free", static_cast<long>(position));
      linked_from = position;
      position = node.own_pos;
    }
  }

  void check_leaks() {
    size_t leaks = 0;
    for (size_t k = 0; k < uses_.size(); ++k) {
      if (uses_[k] != NodeUse::UNSEEN) continue;
      int64_t position = HEADER_SIZE + NODE_SIZE * static_cast<int64_t>(k);
      if (++leaks <= 10)
        problem(position, "node %ld is neither in the tree nor on the free list",
                static_cast<long>(position));
    }
    if (leaks > 10) problem(0, "%zu nodes in all are neither in the tree nor free", leaks);
  }

  bool read_bytes(int64_t position, void* buffer, size_t n) {
    if (whole_file_ == nullptr)
      return io_.read_at(handle_, position, buffer, n) == static_cast<long>(n);
    if (position + static_cast<int64_t>(n) > length_) return false;
    memcpy(buffer, whole_file_ + position, n);
    return true;
  }

  NodeUse& use_of(int32_t position) { return uses_[(position - HEADER_SIZE) / NODE_SIZE]; }

  const CheckedEntrySink& each_entry_;
  CheckReading reading_;
  FileIo& io_ = file_io();
  int handle_ = -1;
  int64_t length_ = 0;
  IndexHeader header_ = {};
  std::vector<NodeUse> uses_;
  std::vector<uint8_t> contents_;
  const uint8_t* whole_file_ = nullptr;
  std::vector<std::string> problems_;
  int32_t first_problem_position_ = 0;
  char last_key_[KEY_CAPACITY + 1] = {};
  bool have_last_key_ = false;
};

}  // namespace

std::vector<std::string> index_check(const char* file_name, CheckReading reading) {
  return IndexChecker({}, reading).run(file_name);
}

std::vector<std::string> index_check(const char* file_name, std::vector<CheckedEntry>& entries,
                                     CheckReading reading) {
  entries.clear();
  CheckedEntrySink keep = [&entries](const char* key, int32_t rec_pos) {
    entries.push_back({key, rec_pos});
  };
  return IndexChecker(keep, reading).run(file_name);
}

std::vector<std::string> index_check(const char* file_name, const CheckedEntrySink& each_entry,
                                     CheckReading reading) {
  return IndexChecker(each_entry, reading).run(file_name);
}

void index_check_whole(KeyIndex& index, const CheckedEntrySink& each_entry) {
  IndexChecker checker(each_entry, CheckReading::IN_PLACE);
  if (!checker.run_open(index.handle).empty())
    report_index_error(INDEX_ERROR_READ, checker.first_problem_position());
}
