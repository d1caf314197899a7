#include "foundation/zt_range.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zt_tokenizer.h"

namespace {

std::atomic<int64_t> frameLimit{kZtDefaultRangeFrameLimit};

constexpr int64_t kMinFrame = INT32_MIN;
constexpr int64_t kMaxFrame = INT32_MAX;

bool isRangeBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

enum class NumberRead { kNone, kOk, kOutOfRange };

// Reads an optional minus sign and decimal digits at *pos. Digits are counted
// however many there are, but the value stops growing once it has left the
// 32-bit range, so no text can overflow it.
NumberRead readNumber(const char* p, int n, int* pos, int64_t* value, int* digits) {
  int i = *pos;
  bool negative = false;
  if (i < n && p[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t v = 0;
  int count = 0;
  bool tooBig = false;
  while (i < n && p[i] >= '0' && p[i] <= '9') {
    if (!tooBig) {
      v = v * 10 + (p[i] - '0');
      if (v > kMaxFrame + 1) tooBig = true;
    }
    ++count;
    ++i;
  }
  *pos = i;
  *digits = count;
  if (count == 0) return NumberRead::kNone;
  if (negative) v = -v;
  *value = v;
  if (tooBig || v < kMinFrame || v > kMaxFrame) return NumberRead::kOutOfRange;
  return NumberRead::kOk;
}

void skipBlanks(const char* p, int n, int* pos) {
  while (*pos < n && isRangeBlank(p[*pos])) ++*pos;
}

// The list's array for n more texts at once, when it has none yet; without
// it the appends grow it as usual.
void reserveTexts(ZtStringList& out, int64_t n) {
  if (out.capacity() != 0 || n < 2 || n > INT32_MAX) return;
  try {
    out.reserveForAppends(static_cast<int>(n));
  } catch (const std::bad_alloc&) {
  }
}

void appendText(ZtStringList& out, const char* text, int n) {
  ZtString* s = new ZtString(text, n);
  if (!out.append(s)) delete s;
}

// Writes v in decimal at `at`, as "%lld" does; returns the end.
char* writeWide(char* at, int64_t v) {
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[20];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (v < 0) *at++ = '-';
  const size_t n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(at, p, n);
  return at + n;
}

// "start", or "start-end" with "xS" when the step is above 1.
void appendRunText(ZtStringList& out, int64_t start, int64_t end, int64_t step) {
  char buf[64];
  char* at = writeWide(buf, start);
  if (start != end) {
    *at++ = '-';
    at = writeWide(at, end);
    if (step > 1) {
      *at++ = 'x';
      at = writeWide(at, step);
    }
  }
  appendText(out, buf, static_cast<int>(at - buf));
}

// Cuts the run a, a + step, ..., b into pieces of size frames.
void appendRunChunks(ZtStringList& out, int64_t a, int64_t b, int64_t step, int size) {
  if (step < 1) step = 1;
  int64_t start = a;
  int counted = 0;
  for (int64_t f = a; f < b; f += step) {
    if (++counted == size) {
      appendRunText(out, start, f, step);
      start = f + step;
      counted = 0;
    }
  }
  appendRunText(out, start, b, step);
}

void arrange(ZtRange& range, int order) {
  switch (order) {
    case 1:
      range.sort();
      range.binaryOrder();
      break;
    case 2:
      range.sort();
      break;
    case 3:
      range.sort();
      range.reverse();
      break;
    case 4:
      range.binaryOrder();
      break;
    case 5:
      range.reverse();
      break;
    default:
      break;
  }
}

ZtString tooManyFramesText(int64_t limit) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "frame range gives more than %lld frames", static_cast<long long>(limit));
  return ZtString(buf);
}

}  // namespace

int64_t ztRangeFrameLimit() { return frameLimit.load(std::memory_order_relaxed); }

void ztSetRangeFrameLimit(int64_t limit) {
  if (limit < 1) limit = kZtDefaultRangeFrameLimit;
  if (limit > INT32_MAX) limit = INT32_MAX;  // frame counts are ints
  frameLimit.store(limit, std::memory_order_relaxed);
}

bool ZtRange::set(const ZtString& text) {
  clear();
  return parse(text);
}

void ZtRange::clear() {
  frames_.clear();
  frames_.shrink_to_fit();
}

void ZtRange::append(int frame) { frames_.push_back(frame); }

int ZtRange::at(int i) const { return (i < 0 || i >= count()) ? 0 : frames_[static_cast<size_t>(i)]; }

bool ZtRange::parse(const ZtString& text) {
  error_.clear();
  const char* p = text.c_str();
  const int n = text.length();
  const int64_t limit = ztRangeFrameLimit();
  int i = 0;
  bool first = true;
  auto outOfRange = [this]() {
    error_ = "frame number outside the 32-bit range";
    return false;
  };
  for (;;) {
    skipBlanks(p, n, &i);
    int64_t a = 0, b = 0, step = 1;
    int digits = 0;
    NumberRead r = readNumber(p, n, &i, &a, &digits);
    if (first) {
      width_ = digits;
      first = false;
    }
    if (r == NumberRead::kNone) break;
    if (r == NumberRead::kOutOfRange) return outOfRange();

    skipBlanks(p, n, &i);
    char mode = 0;  // 0: a alone, '-': a to b, 'x': every Nth, 'X': all but every Nth
    if (i < n && p[i] == '-') {
      ++i;
      skipBlanks(p, n, &i);
      r = readNumber(p, n, &i, &b, &digits);
      if (r == NumberRead::kNone) break;
      if (r == NumberRead::kOutOfRange) return outOfRange();
      mode = '-';
      skipBlanks(p, n, &i);
      if (i < n && (p[i] == 'x' || p[i] == 'X')) {
        mode = p[i];
        ++i;
        skipBlanks(p, n, &i);
        r = readNumber(p, n, &i, &step, &digits);
        if (r == NumberRead::kNone) break;
        if (r == NumberRead::kOutOfRange) return outOfRange();
        if (step < 0) step = -step;
        if (step == 0) step = 1;
      }
    }

    // Everything below is 64-bit: the ends may be the extremes of int.
    const int64_t span = a <= b ? b - a : a - b;
    const int64_t dir = a <= b ? 1 : -1;
    int64_t adds;
    if (mode == 0) {
      adds = 1;
    } else if (mode == '-') {
      adds = span + 1;
    } else if (mode == 'x') {
      adds = span / step + 1;
    } else {
      adds = (span + 1) - (span / step + 1);
    }
    if (static_cast<int64_t>(frames_.size()) + adds > limit) {
      error_ = tooManyFramesText(limit);
      return false;
    }
    // Grow geometrically: reserving exactly per item would copy the whole
    // list again for every item of a long comma list.
    const size_t needed = frames_.size() + static_cast<size_t>(adds);
    if (needed > frames_.capacity()) frames_.reserve(std::max(needed, 2 * frames_.capacity()));
    if (mode == 0) {
      frames_.push_back(static_cast<int>(a));
    } else if (mode == '-' || mode == 'x') {
      for (int64_t k = 0; k * step <= span; ++k) frames_.push_back(static_cast<int>(a + dir * k * step));
    } else if (step > 1) {
      for (int64_t k = 0; k <= span; ++k)
        if (k % step != 0) frames_.push_back(static_cast<int>(a + dir * k));
    }

    skipBlanks(p, n, &i);
    if (i < n && p[i] == ',') {
      ++i;
      continue;
    }
    break;
  }
  return true;
}

// Ranges are mostly written in order already: a check is far cheaper than a
// sort of sorted frames.
void ZtRange::sort() {
  if (!std::is_sorted(frames_.begin(), frames_.end())) std::sort(frames_.begin(), frames_.end());
}

void ZtRange::sortUnique() {
  if (frames_.empty()) return;
  sort();
  frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
}

void ZtRange::reverse() { std::reverse(frames_.begin(), frames_.end()); }

void ZtRange::binaryOrder() {
  const size_t n = frames_.size();
  if (n < 4) return;
  std::vector<int> ordered;
  ordered.reserve(n);
  ordered.push_back(frames_.front());
  ordered.push_back(frames_.back());
  // Breadth first over the index intervals; each interior index is the middle
  // of exactly one interval, so every frame comes out once. Intervals too
  // narrow to have a middle are not queued: the queue never holds more than
  // one entry per frame. Counts are ints, so the ends fit 32 bits.
  std::vector<std::pair<uint32_t, uint32_t>> queue;
  queue.reserve(n);
  queue.emplace_back(0, static_cast<uint32_t>(n - 1));
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t lo = queue[head].first, hi = queue[head].second;
    const uint32_t mid = lo + (hi - lo) / 2;
    ordered.push_back(frames_[mid]);
    if (mid - lo > 1) queue.emplace_back(lo, mid);
    if (hi - mid > 1) queue.emplace_back(mid, hi);
  }
  frames_.swap(ordered);
}

bool ZtRange::isRangeText(const ZtString& text) {
  const char* p = text.c_str();
  const int n = text.length();
  if (n < 1 || p[0] == 'x' || p[0] == 'X' || p[0] == ',') return false;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (isRangeBlank(c)) continue;
    if (!((c >= '0' && c <= '9') || c == 'x' || c == 'X' || c == '-' || c == ',')) return false;
    any = true;
  }
  return any;
}

void ZtRange::chunks(int size, ZtStringList& out) {
  if (size < 1 || frames_.empty()) return;
  sortUnique();
  const size_t n = frames_.size();
  const std::vector<int>& f = frames_;
  if (n == 1) {
    appendRunText(out, f[0], f[0], 1);
    return;
  }
  if (n == 2) {
    const int64_t step = static_cast<int64_t>(f[1]) - f[0];
    // A step past the 32-bit range could not be read back: write both frames.
    if (size == 1 || step > kMaxFrame) {
      appendRunText(out, f[0], f[0], 1);
      appendRunText(out, f[1], f[1], 1);
    } else {
      appendRunText(out, f[0], f[1], step);
    }
    return;
  }
  auto stepAt = [&f](size_t i) { return static_cast<int64_t>(f[i]) - f[i - 1]; };
  size_t i = 0;
  while (i < n) {
    if (i + 2 < n && stepAt(i + 1) == stepAt(i + 2)) {
      const int64_t step = stepAt(i + 1);
      size_t j = i + 2;
      while (j + 1 < n && stepAt(j + 1) == step) ++j;
      appendRunChunks(out, f[i], f[j], step, size);
      i = j + 1;  // the frame that ends a run starts none
    } else {
      appendRunText(out, f[i], f[i], 1);
      ++i;
    }
  }
}

namespace {

// Characters of the decimal text of a frame written at least width wide, as
// writeFrame writes it (the sign counted in the width).
int64_t paddedLength(int frame, int width) {
  const int64_t v = frame < 0 ? -static_cast<int64_t>(frame) : frame;
  int64_t digits = 1;
  for (int64_t bound = 10; digits < 10 && v >= bound; bound *= 10) ++digits;
  if (frame < 0) ++digits;
  return digits < width ? width : digits;
}

// What the texts of a range's frames take, each fixed characters and the
// frame at least width wide. With exact false, every frame is taken as wide
// as the widest int (an upper bound, and no walk over the frames); exact
// counts stop once past budget.
int64_t textsCost(const ZtRange& range, int64_t fixed, int width, bool exact, int64_t budget) {
  if (!exact) return ztListedTextCost(fixed + std::max(width, 11)) * range.count();
  int64_t cost = 0;
  for (int frame : range.frames()) {
    cost += ztListedTextCost(fixed + paddedLength(frame, width));
    if (cost > budget) break;
  }
  return cost;
}

// Room for the widest text writeFrame writes: kZtMaxRangeWidth characters,
// or an int's sign and ten digits.
constexpr int kFrameTextRoom = kZtMaxRangeWidth > 11 ? kZtMaxRangeWidth : 11;

// Writes the frame at `at`, zero-filled to at least width characters with
// the sign counted in the width, as "%0*d" writes it; returns the end.
char* writeFrame(char* at, int frame, int width) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = ztMagnitudeDigits(end, frame);
  const int n = static_cast<int>(end - p);
  const int sign = frame < 0 ? 1 : 0;
  if (sign) *at++ = '-';
  for (int k = n + sign; k < width; ++k) *at++ = '0';
  std::memcpy(at, p, static_cast<size_t>(n));
  return at + n;
}

// One comma item of a pattern: its tokens and, when it has a "[" with a token
// behind it, the position of that "[" and the range it holds.
struct PatternItem {
  ZtStringList tokens;
  int open = -1;
  ZtRange range;
  ZtString prefix, suffix;  // the tokens before the "[" and after its "]"

  bool read(const ZtString& text) {
    tokenizeBrackets(text, tokens);
    // The first "[" counts only when a token follows it; a "[" that ends the
    // item cannot have a later one behind it.
    for (int k = 0; k + 1 < tokens.count(); ++k) {
      if (*tokens.at(k) == "[") {
        open = k;
        break;
      }
    }
    if (open < 0) return true;
    for (int k = 0; k < tokens.count(); ++k) {
      if (k < open) prefix += *tokens.at(k);
      if (k > open + 2) suffix += *tokens.at(k);
    }
    return range.parse(*tokens.at(open + 1));
  }
  int width() const { return std::min(range.width(), kZtMaxRangeWidth); }
};

const char* const kTooMuchText = "range pattern expands to too much text";

}  // namespace

bool expandRangePattern(int order, const ZtString& text, ZtStringList& out, ZtString* why) {
  const int64_t limit = ztRangeFrameLimit();
  auto refuse = [why](const ZtString& reason) {
    if (why) *why = reason;
    return false;
  };

  // Every text is costed before any is built, at what it takes in memory, so
  // that short names of many frames count as much as long ones.
  if (ZtRange::isRangeText(text)) {
    ZtRange range;
    if (!range.parse(text)) return refuse(range.error());
    if (textsCost(range, 0, 0, false, 0) > kZtMaxExpansionBytes &&
        textsCost(range, 0, 0, true, kZtMaxExpansionBytes) > kZtMaxExpansionBytes)
      return refuse(kTooMuchText);
    arrange(range, order);
    reserveTexts(out, range.count());
    char buf[kFrameTextRoom];
    for (int frame : range.frames()) appendText(out, buf, static_cast<int>(writeFrame(buf, frame, 0) - buf));
    return true;
  }

  // Items are measured one at a time and let go, then read again to build:
  // a refused text never holds more than one item's frames. The first
  // measure takes every frame at its widest; only when that passes the bound
  // are the frames counted one by one.
  int64_t texts = 0;
  auto measure = [&](bool exact, int64_t& cost, ZtString& reason) {
    texts = 0;
    cost = 0;
    return forEachGroupedItem(text, [&](const ZtString& itemText) {
      PatternItem item;
      if (!item.read(itemText)) {
        reason = item.range.error();
        return false;
      }
      if (item.open < 0) {
        texts += 1;
        cost += ztListedTextCost(itemText.length());
      } else {
        texts += item.range.count();
        // Past the memory bound the items are still counted: too many
        // frames is the plainer reason when both hold.
        if (cost <= kZtMaxExpansionBytes)
          cost += textsCost(item.range, item.prefix.length() + item.suffix.length(), item.width(), exact,
                            kZtMaxExpansionBytes - cost);
      }
      if (texts > limit) {
        reason = tooManyFramesText(limit);
        return false;
      }
      return true;
    });
  };
  int64_t cost = 0;
  ZtString reason;
  if (!measure(false, cost, reason)) return refuse(reason);
  if (cost > kZtMaxExpansionBytes) {
    measure(true, cost, reason);  // reads the items as the first measure did
    if (cost > kZtMaxExpansionBytes) return refuse(kTooMuchText);
  }

  // Each text is written over the last in one buffer: the prefix stays, the
  // frame and the suffix after it are written anew.
  reserveTexts(out, texts);
  std::vector<char> built;
  forEachGroupedItem(text, [&](const ZtString& itemText) {
    PatternItem item;
    item.read(itemText);
    if (item.open < 0) {
      appendText(out, itemText.c_str(), itemText.length());
      return true;
    }
    arrange(item.range, order);
    const int width = item.width();
    const size_t head = static_cast<size_t>(item.prefix.length());
    const size_t tail = static_cast<size_t>(item.suffix.length());
    built.resize(head + kFrameTextRoom + tail);
    char* start = built.data();
    std::memcpy(start, item.prefix.c_str(), head);
    for (int frame : item.range.frames()) {
      char* end = writeFrame(start + head, frame, width);
      std::memcpy(end, item.suffix.c_str(), tail);
      appendText(out, start, static_cast<int>(end + tail - start));
    }
    return true;
  });
  return true;
}
