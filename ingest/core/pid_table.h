// Values by pid, for the sessions a reader has open at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ingest {

// Values by pid, for the sessions open at once: a handful, looked up on
// every line. Open addressing in one array that grows with them; a null
// value is an empty slot.
template <typename T>
class PidTable {
 public:
  T* find(uint64_t pid) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(pid);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.value || s.pid == pid) return s.value;
    }
  }
  void set(uint64_t pid, T* value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    size_t i = home(pid);
    while (slots_[i].value && slots_[i].pid != pid) i = (i + 1) & mask();
    if (!slots_[i].value) ++size_;
    slots_[i] = {pid, value};
  }
  void erase(uint64_t pid) {
    if (slots_.empty()) return;
    size_t i = home(pid);
    while (slots_[i].value && slots_[i].pid != pid) i = (i + 1) & mask();
    if (!slots_[i].value) return;
    // Move back each later entry of the run that may stand in i's place,
    // so that every search still meets its entry before an empty slot.
    for (size_t j = (i + 1) & mask(); slots_[j].value; j = (j + 1) & mask()) {
      size_t h = home(slots_[j].pid);
      if (((j - h) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --size_;
  }
  bool empty() const { return size_ == 0; }
  // Every value, in no particular order.
  void values(std::vector<T*>& out) const {
    out.clear();
    for (const Slot& s : slots_)
      if (s.value) out.push_back(s.value);
  }

 private:
  struct Slot {
    uint64_t pid = 0;
    T* value = nullptr;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t pid) const {
    return static_cast<size_t>((pid * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
    old.swap(slots_);
    bits_ = 0;
    while ((size_t{1} << bits_) < slots_.size()) ++bits_;
    size_ = 0;
    for (const Slot& s : old)
      if (s.value) set(s.pid, s.value);
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  int bits_ = 0;
};

}  // namespace ingest
