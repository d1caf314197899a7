#pragma once

#include <cstdint>
#include <vector>

#include "foundation/zt_base.h"
#include "foundation/zt_list.h"
#include "foundation/zt_string.h"

// Frame lists such as "1-10x2,15,20-30X3" ("a-bxN": every Nth frame from a
// to b; "a-bXN": the frames xN would leave out).

// Most frames one parse or one pattern expansion may produce. Process-wide;
// a text that would go past it is refused with an error instead of taking
// the memory and time it asks for.
constexpr int64_t kZtDefaultRangeFrameLimit = 10000000;
int64_t ztRangeFrameLimit();
// Values below 1 restore the default; values past INT32_MAX count as INT32_MAX.
void ztSetRangeFrameLimit(int64_t limit);

// Most memory the texts of one pattern expansion may take, each text counted
// with its string object, buffer and list slot (ztListedTextCost).
constexpr int64_t kZtMaxExpansionBytes = int64_t(256) << 20;

// Widest zero-filled number a pattern expansion writes.
constexpr int kZtMaxRangeWidth = 30;

class ZtRange : public ZtBase {
 public:
  ZtRange() = default;
  explicit ZtRange(const ZtString& text) { set(text); }

  int typeId() const override { return 89; }

  // clear(), then parse().
  bool set(const ZtString& text);
  void clear();
  // Appends the frames of a text. Whatever cannot be read ends the parse and
  // what was read before stays. False (with error() saying why) only when the
  // text was refused: a number outside the 32-bit range, or more frames than
  // ztRangeFrameLimit(); the item that was refused adds nothing.
  bool parse(const ZtString& text);
  void append(int frame);

  // Frame i; 0 when i is out of range.
  int at(int i) const;
  int count() const { return static_cast<int>(frames_.size()); }
  // Digits of the first number of the last parsed text.
  int width() const { return width_; }
  // Why the last parse was refused; empty when it was not.
  const ZtString& error() const { return error_; }
  const std::vector<int>& frames() const { return frames_; }

  void sort();
  void sortUnique();
  void reverse();
  // First, last, then the midpoints of ever finer halves, so that an early
  // part of the work already samples the whole range. Lists of fewer than
  // four frames stay.
  void binaryOrder();

  // A text made only of digits, "x", "X", "-", "," and blanks (space, TAB,
  // LF), not all blank, and not starting with "x", "X" or ",".
  static bool isRangeText(const ZtString& text);

  // sortUnique(), then appends range texts of at most size frames each, in
  // frame order; nothing when size < 1.
  void chunks(int size, ZtStringList& out);

 private:
  std::vector<int> frames_;
  int width_ = 0;
  ZtString error_;
};

// Appends one text per frame: "shot[01-03],extra" gives shot01, shot02,
// shot03 and extra; a plain range text gives the frame numbers. The order:
// 0 as parsed, 1 sorted then binaryOrder, 2 sorted, 3 sorted and reversed,
// 4 binaryOrder, 5 reversed. False when the text is refused (a number out of
// range, more than ztRangeFrameLimit() texts, or texts that would take more
// than kZtMaxExpansionBytes of memory); out is then left as it was and *why, when
// given, says why.
bool expandRangePattern(int order, const ZtString& text, ZtStringList& out, ZtString* why = nullptr);
